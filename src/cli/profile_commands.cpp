/*
 * Runs the commands that deal with all parameter rows of a station: params lists them, diff
 * compares them with a profile, apply writes the differences. params and diff fetch the rows
 * through readRows(), while apply leaves reading and writing to applyProfile() and prints its
 * result. Output that cannot be written ends a command through reportOutputFailure().
 */
#include "cli/commands.h"

#include "cli/console.h"
#include "cli/request_outcome.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "cli/profile_apply.h"

namespace {

// False means a line could not be printed, and the rest is then not tried. An empty list prints
// its message without the suffix.
bool printChanges(const std::vector<RowChange> &changes, const QString &suffix)
{
    if (changes.empty())
        return printOut(QStringLiteral("nothing to change"));
    for (const RowChange &change : changes) {
        if (!printOut(changeText(change) + suffix))
            return false;
    }
    return true;
}

// Every row of --station; nullopt, after saying why, with the exit code in *exitCode.
std::optional<ParameterRegisters> readRows(const Session &s, int *exitCode)
{
    const Invocation &inv = s.invocation;
    // The zeros are only a start: the array is returned solely after an answer has filled it.
    ParameterRegisters rows{};
    const Exchange e = readParameterRows(s.master, inv.station, inv.timeoutMs, inv.retries, &rows);
    if (e.outcome == Exchange::Outcome::Answer)
        return rows;
    *exitCode = reportFailure(e, stationName(inv.station), inv.timeoutMs);
    return std::nullopt;
}

} // namespace

int runParams(const Session &s)
{
    const Invocation &inv = s.invocation;
    int exitCode = ExitDone;
    const std::optional<ParameterRegisters> read = readRows(s, &exitCode);
    if (!read)
        return exitCode;
    const ParameterRegisters &rows = *read;
    // profileJson() ends with a newline, which trimmed() removes because printOut() is given lines
    // without one.
    if (inv.json)
        return printOut(QString::fromUtf8(profileJson(rows)).trimmed()) ? ExitDone : reportOutputFailure();
    for (int row = 0; row < ParameterRowCount; ++row) {
        const std::uint16_t value = rows[std::size_t(row)];
        // The columns are key, value in the row's unit and raw register, for example "scale 1.2500
        // 12500" with four decimals.
        if (!printOut(QStringLiteral("%1 %2 %3").arg(profileKey(row), parameterValueText(row, value)).arg(value)))
            return reportOutputFailure();
    }
    return ExitDone;
}

int runDiff(const Session &s)
{
    int exitCode = ExitDone;
    const std::optional<ParameterRegisters> rows = readRows(s, &exitCode);
    if (!rows)
        return exitCode;
    // The invocation must hold a profile by now, as it is dereferenced unchecked here and in
    // runApply().
    const std::vector<RowChange> changes = profileChanges(*s.invocation.profile, *rows);
    if (!printChanges(changes, {}))
        return reportOutputFailure();
    // Differences have an exit code of their own, so a script can tell them from agreement without
    // reading the text.
    return changes.empty() ? ExitDone : ExitDiffers;
}

int runApply(const Session &s)
{
    const Invocation &inv = s.invocation;
    const ProfileApplied applied = applyProfile(s.master, inv.station, *inv.profile, inv.timeoutMs, inv.retries, inv.dryRun);
    if (applied.exitCode != ExitDone) {
        // What did change is said first: the operator needs it before the reason.
        for (const int row : applied.written) {
            // applied.written holds row numbers only, so the old and new values are looked up in
            // the changes. A row occurs there once, which gives one line for each row written.
            for (const RowChange &change : applied.changes) {
                if (change.row == row && !printOut(changeText(change)))
                    return reportOutputFailure();
            }
        }
        printErr(QStringLiteral("kv4730-cli: apply failed: ") + applied.failure);
        return applied.exitCode;
    }
    // After success the whole list applies: every change was written, or on a dry run none was, as
    // the suffix says.
    if (!printChanges(applied.changes, inv.dryRun ? QStringLiteral(" (dry run: not written)") : QString()))
        return reportOutputFailure();
    return ExitDone;
}
