/*
 * Brings a station's parameter rows to what a profile asks for. applyProfile() reads the rows, has
 * profileChanges() pick those that differ, writes them one by one through writeParameterRow(),
 * then reads all rows again and runs the same comparison to find what did not hold. It stops at
 * the first failure and undoes nothing, so result.written records how far it came.
 */
#include "cli/profile_apply.h"

#include "cli/request_outcome.h"
#include "cli/exit_codes.h"

namespace {

QString rowList(const std::vector<int> &rows)
{
    QStringList keys;
    for (const int row : rows)
        keys += profileKey(row);
    return keys.join(QStringLiteral(", "));
}

// A failure after the first write leaves the sensor between two profiles: say which rows it
// already holds.
QString withWrittenRows(const QString &failure, const std::vector<int> &written)
{
    if (written.empty())
        return failure + QStringLiteral("; no row was written before it");
    return failure + QStringLiteral("; written before it: %1").arg(rowList(written));
}

} // namespace

Exchange readParameterRows(ModbusMaster &master, int station, int timeoutMs, int retries, ParameterRegisters *rows)
{
    // The parameters follow the four measurement registers: rows 0 to 5 are registers 4 to 9.
    const RequestFrame request = MeasurementRequest(std::uint8_t(station), 0x03, parameterRegisterLow(0), ParameterRowCount);
    const Exchange e = master.exchange(request, timeoutMs, retries);
    if (e.outcome == Exchange::Outcome::Answer) {
        // The request starts at row 0, so the index in the reply equals the row. Without an answer
        // *rows keeps what the caller put there.
        for (int row = 0; row < ParameterRowCount; ++row)
            (*rows)[std::size_t(row)] = replyRegister(e.reply, row);
    }
    return e;
}

QString writeParameterRow(ModbusMaster &master, int station, int row, std::uint16_t value, int timeoutMs, int retries,
                          int *exitCode)
{
    const RequestFrame request = ParameterWriteRequest(std::uint8_t(station), std::uint8_t(row), value);
    // A retry sends the same absolute value again, so a row whose first reply was lost ends up the
    // same.
    const Exchange e = master.exchange(request, timeoutMs, retries);
    if (e.outcome != Exchange::Outcome::Answer) {
        *exitCode = exitCodeOf(e);
        return failureReason(e, stationName(station), timeoutMs);
    }
    // An answer may still differ from what was sent. That gets ExitDisagrees, apart from the codes
    // for a failed exchange.
    const QString difference = echoDifference(request, e.reply);
    *exitCode = difference.isEmpty() ? ExitDone : ExitDisagrees;
    return difference;
}

QString changeText(const RowChange &change)
{
    return QStringLiteral("%1 %2 -> %3")
        .arg(profileKey(change.row), parameterValueText(change.row, change.from), parameterValueText(change.row, change.to));
}

std::vector<RowChange> profileChanges(const ParameterProfile &profile, const ParameterRegisters &now)
{
    std::vector<RowChange> changes;
    for (int row = 0; row < ParameterRowCount; ++row) {
        const std::optional<std::uint16_t> wanted = profile.registers[std::size_t(row)];
        // A row the profile wants at 12500 and the sensor holds at 10000 becomes {row, 10000,
        // 12500}; a row already equal is left out, which spares a write.
        if (wanted && *wanted != now[std::size_t(row)])
            changes.push_back({row, now[std::size_t(row)], *wanted});
    }
    return changes;
}

ProfileApplied applyProfile(ModbusMaster &master, int station, const ParameterProfile &profile, int timeoutMs,
                            int retries, bool dryRun)
{
    ProfileApplied result;
    const QString who = stationName(station);
    // When this read fails, result.rows stays all zero, so a caller must look at exitCode before
    // using the rows.
    const Exchange before = readParameterRows(master, station, timeoutMs, retries, &result.rows);
    if (before.outcome != Exchange::Outcome::Answer) {
        result.exitCode = exitCodeOf(before);
        result.failure = failureReason(before, who, timeoutMs) + QStringLiteral("; nothing was written");
        return result;
    }
    result.changes = profileChanges(profile, result.rows);
    // The exit code is still its initial 0, and rows and changes describe the sensor as just read.
    if (dryRun)
        return result;

    for (const RowChange &change : result.changes) {
        // Sets result.exitCode on each call, to ExitDone when the row took, so a finished loop
        // leaves the code at success.
        const QString problem = writeParameterRow(master, station, change.row, change.to, timeoutMs, retries, &result.exitCode);
        if (!problem.isEmpty()) {
            result.failure = withWrittenRows(QStringLiteral("writing %1: %2").arg(profileKey(change.row), problem), result.written);
            return result;
        }
        result.written.push_back(change.row);
    }

    // Runs even when nothing had to be written. It replaces result.rows, while result.changes
    // keeps the values from before.
    const Exchange after = readParameterRows(master, station, timeoutMs, retries, &result.rows);
    if (after.outcome != Exchange::Outcome::Answer) {
        result.exitCode = exitCodeOf(after);
        result.failure = withWrittenRows(QStringLiteral("reading back: ") + failureReason(after, who, timeoutMs), result.written);
        return result;
    }
    QStringList disagreeing;
    // Here "from" is the value read back and "to" the one wanted, as in "scale reads back 1.0000,
    // not 1.2500". Rows the profile names but that needed no write are compared as well.
    for (const RowChange &left : profileChanges(profile, result.rows))
        disagreeing += QStringLiteral("%1 reads back %2, not %3")
                           .arg(profileKey(left.row), parameterValueText(left.row, left.from), parameterValueText(left.row, left.to));
    if (!disagreeing.isEmpty()) {
        result.exitCode = ExitDisagrees;
        result.failure = withWrittenRows(disagreeing.join(QStringLiteral("; ")), result.written);
    }
    return result;
}
