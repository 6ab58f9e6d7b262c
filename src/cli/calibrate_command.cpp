/*
 * Scales one correction factor of a sensor so that its lux readings match a reference the operator
 * gives, and puts the old factor back if they do not. A run goes through a fixed order: readings
 * before, the factor now held, the new factor worked out and checked, the write, readings after,
 * and the verdict against the tolerance. The refusals all come before the write, so they leave the
 * sensor as it was. Failures past that point first write the old factor back and then report. When
 * a record file is open, a refused or failed calibration is appended to it like a successful one.
 */
#include "cli/commands.h"

#include "cli/commission_record.h"
#include "cli/console.h"
#include "cli/request_outcome.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "cli/lux_query.h"
#include "outputs/reading.h"
#include "cli/parameter_arguments.h"
#include "cli/profile_apply.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {


// A series of lux readings, or the exchange that cut it short. The mean and the summary need at
// least one reading, as they divide by the count and dereference the smallest and largest; callers
// therefore test the outcome of the failed exchange first.
struct Readings
{
    Exchange failed;          // the exchange that brought no reading; Answer when all came
    std::vector<double> lux;

    double mean() const { return std::accumulate(lux.begin(), lux.end(), 0.0) / double(lux.size()); }
    double deviation() const
    {
        const double m = mean();
        double sum = 0;
        for (const double v : lux)
            sum += (v - m) * (v - m);
        // Divided by one less than the count, as for a sample: 498, 500 and 502 have squares
        // summing to 8, and 8 / 2 gives a deviation of 2. A single reading would divide by zero,
        // so it counts as 0.
        return lux.size() > 1 ? std::sqrt(sum / double(lux.size() - 1)) : 0;
    }
    QString summary() const
    {
        const auto [low, high] = std::minmax_element(lux.begin(), lux.end());
        return QStringLiteral("%1 lx, the mean of %2 readings (%3 to %4, standard deviation %5)")
            .arg(mean(), 0, 'f', 1).arg(lux.size()).arg(*low).arg(*high).arg(deviation(), 0, 'f', 1);
    }
};

Readings readLux(ModbusMaster &master, const Invocation &inv)
{
    Readings r;
    // Set up front, because the loop replaces it only on a failure: the caller can judge the whole
    // series by this one outcome.
    r.failed.outcome = Exchange::Outcome::Answer;
    for (int i = 0; i < inv.samples; ++i) {
        const Exchange e = master.exchange(luxQuery(inv.station), inv.timeoutMs, inv.retries);
        if (e.outcome != Exchange::Outcome::Answer) {
            // One failed exchange ends the series. The readings gathered so far stay in the list,
            // but a mean over fewer samples than asked for is not used.
            r.failed = e;
            return r;
        }
        r.lux.push_back(replyRegister(e.reply, 0));
    }
    return r;
}

// One calibration run. It keeps references to the session and a plain pointer to the record file,
// so both must outlive it.
class Calibration
{
public:
    Calibration(const Session &s, RecordFile *record) : m_s(s), m_inv(s.invocation), m_file(record) {}
    int run();

private:
    // Common end of the runs that fail: the reason goes to the error output and, word for word,
    // into the record. Where the old value must go back, the caller calls restore() while building
    // the text, so that write is over before finish() reads the sensor's rows for the record.
    int fail(int exitCode, const QString &failure)
    {
        printErr(QStringLiteral("kv4730-cli: calibrate: ") + failure);
        m_record.outcome = exitCode == ExitRefused ? QStringLiteral("REFUSED") : QStringLiteral("FAIL");
        m_record.failure = failure;
        return finish(exitCode);
    }
    int finish(int exitCode);
    // Puts the old value back after a calibration that did not hold; says how that went.
    QString restore();

    const Session &m_s;
    const Invocation &m_inv;
    // Null when no record was asked for.
    RecordFile *m_file;
    JobRecord m_record;
    // Holds the sensor's value only once run() has read it; restore() must not be called earlier,
    // or it would write 0.
    std::uint16_t m_old = 0;
};

QString Calibration::restore()
{
    // Filled by the write but not passed on: the exit code stays that of the failure that led
    // here, and the outcome of writing back shows in the text alone.
    int code = ExitDone;
    const QString problem = writeParameterRow(m_s.master, m_inv.station, m_inv.calibrationRow, m_old, m_inv.timeoutMs, m_inv.retries, &code);
    const QString old = QStringLiteral("%1 %2").arg(profileKey(m_inv.calibrationRow), parameterValueText(m_inv.calibrationRow, m_old));
    if (problem.isEmpty())
        return QStringLiteral("the old %1 was written back").arg(old);
    return QStringLiteral("THE OLD %1 COULD NOT BE WRITTEN BACK (%2): set it by hand").arg(old, problem);
}

int Calibration::finish(int exitCode)
{
    if (!m_file)
        return exitCode;
    // Read at the very end, so the record shows what the sensor holds after the write or the
    // restoring. If the read fails, the entry is appended without these rows.
    ParameterRegisters rows{};
    if (readParameterRows(m_s.master, m_inv.station, m_inv.timeoutMs, m_inv.retries, &rows).outcome == Exchange::Outcome::Answer)
        m_record.rows = rows;
    QString error;
    if (!m_file->append(m_record, &error)) {
        printErr(QStringLiteral("kv4730-cli: ") + error);
        // A record that could not be written turns success into an output failure, but never hides
        // an earlier error code.
        return exitCode == ExitDone ? ExitOutput : exitCode;
    }
    return exitCode;
}

int Calibration::run()
{
    const int row = m_inv.calibrationRow;
    const QString key = profileKey(row);
    m_record.timeMs = QDateTime::currentMSecsSinceEpoch();
    m_record.kind = QStringLiteral("calibrate");
    m_record.oldAddress = m_inv.station;
    m_record.reference = m_inv.referenceLux;

    const Readings before = readLux(m_s.master, m_inv);
    if (before.failed.outcome != Exchange::Outcome::Answer)
        return fail(exitCodeOf(before.failed), failureReason(before.failed, stationName(m_inv.station), m_inv.timeoutMs)
                                                   + QStringLiteral("; nothing was written"));
    if (!printOut(QStringLiteral("before: ") + before.summary()))
        return reportOutputFailure();
    // One such reading among the samples is enough to refuse, since it would distort the mean.
    // Comparing for equality is exact here: register values are whole numbers that a double holds
    // without rounding.
    if (std::ranges::find(before.lux, double(NoValidReading)) != before.lux.end())
        return fail(ExitRefused, QStringLiteral("the sensor read %1, its \"no valid reading\" (nothing measured, or light "
                                                "beyond its range): no factor follows from it; nothing was written")
                                     .arg(NoValidReading));
    if (before.mean() <= 0)
        return fail(ExitRefused, QStringLiteral("the readings are 0 lx: no factor turns them into %1 lx (is the sensor "
                                                "covered?); nothing was written").arg(m_inv.referenceLux));

    const RequestFrame read = ParameterReadRequest(std::uint8_t(m_inv.station), 0x03, parameterRegisterLow(row));
    const Exchange current = m_s.master.exchange(read, m_inv.timeoutMs, m_inv.retries);
    if (current.outcome != Exchange::Outcome::Answer)
        return fail(exitCodeOf(current), failureReason(current, stationName(m_inv.station), m_inv.timeoutMs)
                                             + QStringLiteral("; nothing was written"));
    // Needed twice: as the base the new factor is scaled from, and as the value restore() writes
    // back.
    m_old = replyRegister(current.reply, 0);
    // A row that holds one of its codes holds no factor to scale from.
    for (const ParameterCode &code : parameterRows()[std::size_t(row)].codes) {
        if (code.code == m_old)
            return fail(ExitRefused, QStringLiteral("the %1 holds %2, the code of its step %3, not a factor: set a factor "
                                                    "first; nothing was written").arg(key).arg(m_old).arg(code.entry));
    }

    // The reading is proportional to the row's factor: the new factor is the old one times
    // the reference over the mean, to the register's own step.
    const int decimals = parameterRows()[std::size_t(row)].decimals;
    const double oldValue = parameterValueText(row, m_old).toDouble();
    // With an old factor of 1.00, a reference of 500 lx and a mean of 400 lx this gives 1.25.
    const double wanted = oldValue * m_inv.referenceLux / before.mean();
    const QString newText = QString::number(wanted, 'f', decimals);
    QString refusal;
    // The register is made from the rounded text, so the value sent is the one the messages show.
    // No value means the row does not accept it, and the reason is in refusal.
    const std::optional<std::uint16_t> newRegister = parameterValue(row, newText, &refusal);
    if (!newRegister)
        return fail(ExitRefused, QStringLiteral("the %1 that would make %2 lx read %3 lx is %4: %5; nothing was written")
                                     .arg(key).arg(before.mean(), 0, 'f', 1).arg(m_inv.referenceLux).arg(newText, refusal));
    // Where the row takes the value as a code (the correction's 1, 2, 4 and 8), the register
    // would not hold the factor itself.
    if (double(*newRegister) != std::round(wanted * std::pow(10.0, decimals)))
        return fail(ExitRefused, QStringLiteral("the %1 that would make the readings right, %2, is sent as a code of its own "
                                                "(%3), not as the factor; nothing was written").arg(key, newText).arg(*newRegister));

    // If rounding leads back to the value already held, nothing is written, yet the readings below
    // are still taken and judged.
    if (*newRegister != m_old) {
        int code = ExitDone;
        const QString problem = writeParameterRow(m_s.master, m_inv.station, row, *newRegister, m_inv.timeoutMs, m_inv.retries, &code);
        if (!problem.isEmpty())
            return fail(code, QStringLiteral("writing %1 %2: %3; %4").arg(key, newText, problem, restore()));
    }
    const RowChange change{row, m_old, *newRegister};
    const Readings after = readLux(m_s.master, m_inv);
    if (after.failed.outcome != Exchange::Outcome::Answer)
        return fail(exitCodeOf(after.failed),
                    QStringLiteral("%1 written, then: %2; %3")
                        .arg(changeText(change), failureReason(after.failed, stationName(m_inv.station), m_inv.timeoutMs), restore()));
    // Kept to one decimal for the record; the verdict below uses the unrounded mean.
    m_record.lux = std::round(after.mean() * 10) / 10;
    const double error = after.mean() - m_inv.referenceLux;
    // The register counts whole lux: a tolerance finer than 1 lx could never be met.
    const double allowed = std::max(m_inv.referenceLux * m_inv.tolerancePercent / 100, 1.0);
    const QString result = QStringLiteral("after: %1; error %2 lx (%3 %), allowed %4 lx")
                               .arg(after.summary())
                               .arg(error, 0, 'f', 1)
                               .arg(100 * error / m_inv.referenceLux, 0, 'f', 2)
                               .arg(allowed, 0, 'f', 1);
    if (!printOut(result))
        return reportOutputFailure();
    // At a reference of 500 lx and a tolerance of 2 %, 10 lx are allowed: a mean of 490 passes,
    // 511 fails. At 20 lx the 2 % would be 0.4 lx, so the floor of 1 lx applies.
    if (std::fabs(error) > allowed)
        return fail(ExitNotFollowed, QStringLiteral("the readings did not follow %1 (the sensor does not respond to its %2 as "
                                                    "assumed); %3").arg(changeText(change), key, restore()));
    m_record.outcome = QStringLiteral("OK");
    if (!printOut(changeText(change)))
        return reportOutputFailure();
    return finish(ExitDone);
}

} // namespace

int runCalibrate(const Session &s)
{
    const Invocation &inv = s.invocation;
    // Declared outside the block below so that it lives until the run has ended, as the
    // calibration only points to it.
    std::optional<RecordFile> record;
    if (!inv.recordPath.isEmpty()) {
        QString error;
        record.emplace(inv.recordPath, inv.recordFormat);
        // Opened before the first exchange, so a record that cannot be kept stops the command
        // while the sensor is still untouched.
        if (!record->open(&error)) {
            printErr(QStringLiteral("kv4730-cli: ") + error + QStringLiteral("; nothing was sent"));
            return ExitUsage;
        }
    }
    return Calibration(s, record ? &*record : nullptr).run();
}
