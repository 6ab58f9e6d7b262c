/*
 * Runs the production-line loop that gives new sensors their bus addresses one by one. For each
 * sensor, run() waits for an answer at the factory address, hands over to commissionOne() for the
 * address change, profile and reading, and then waits until the sensor is unplugged. The record
 * file decides where numbering goes on, both at the start and after each sensor, so an interrupted
 * job can be resumed. A lost line or a failed output sets a flag that ends the loop, and the flags
 * and counts together choose the exit code.
 */
#include "cli/commands.h"

#include "cli/commission_record.h"
#include "cli/console.h"
#include "cli/request_outcome.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "cli/lux_query.h"
#include "outputs/reading.h"
#include "cli/profile_apply.h"
#include "cli/stop_request.h"
#include "modbus/line_timing.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

// How often the jig is asked while it waits for a sensor to come or to go, and how long each
// ask waits for the first byte unless --timeout says: a sensor of this kind answers within
// some tens of milliseconds.
constexpr int PollIntervalMs = 200;
// With an interval and a wait of 200 ms, an empty jig is asked roughly every 400 ms, as the pause
// begins after the wait has run out.
constexpr int PollWaitMs = 200;
// A garbled reply at the factory address may be noise; this many in a row are two sensors.
constexpr int GarbledInARowForTwins = 3;

QString addressList(const std::vector<int> &addresses)
{
    QStringList texts;
    for (const int a : addresses)
        texts += QString::number(a);
    return texts.isEmpty() ? QStringLiteral("none") : texts.join(QStringLiteral(", "));
}

// Holds references to the session and the record, so both must outlive it. m_next is the address
// for the coming sensor and stays put until the record shows it as given out.
class Commissioning
{
public:
    Commissioning(const Session &s, RecordFile &record) : m_s(s), m_inv(s.invocation), m_record(record) {}
    int run();

private:
    enum class Arrival { Sensor, Twins, Stopped, LineLost };
    Arrival waitForSensor();
    // Until nothing answers at the address any more; false when stopped or the line is lost.
    bool waitUntilGone(int address);
    // One sensor from its first answer to its record.
    void commissionOne(qint64 firstAnswerNs);
    void finishSensor(JobRecord &record, const QString &shown, qint64 firstAnswerNs);
    void refuseTwins(qint64 firstAnswerNs);
    // An explicit --timeout wins even when it is longer, which makes the jig polling slower too.
    int pollWaitMs() const { return m_inv.timeoutGiven ? m_inv.timeoutMs : PollWaitMs; }
    // Whether a sensor answers at the address, asked as long as the line's timing says, or as
    // long as the sensor in the jig took where that was longer.
    Exchange probe(int address);

    const Session &m_s;
    const Invocation &m_inv;
    RecordFile &m_record;
    StopRequest m_stop;
    QElapsedTimer m_clock;
    int m_next = 0;
    qint64 m_jigReplyNs = 0; // how long the sensor in the jig took to answer, request to reply
    bool m_lineLost = false;
    bool m_outputFailed = false; // the record or standard output refused a line
    std::vector<int> m_done, m_failed;
    int m_refused = 0;
};

// Asks whether an address is taken. Too short a wait would mistake a slow sensor for a free
// address and put two sensors on it, so the wait is the longer of the line's timing and twice the
// reply time seen in the jig.
Exchange Commissioning::probe(int address)
{
    const ReplyDeadline &timing = m_s.master.timing();
    const qint64 byTimingNs = timing.firstByteNs(8);
    // Twice what the sensor in the jig took leaves room for one slower than it.
    const qint64 measuredNs = 2 * m_jigReplyNs;
    if (measuredNs <= byTimingNs)
        return m_s.master.exchangeByTiming(luxQuery(address), m_inv.retries);
    // The measured time began with the request, while this exchange's wait is counted past it, so
    // the request's 8 bytes come off. Rounding up keeps the wait from falling short: 91,200,000 ns
    // becomes 92 ms.
    const qint64 pastRequestNs = measuredNs - wireNs(timing.baudRate, 8);
    return m_s.master.exchange(luxQuery(address), int((pastRequestNs + 999'999) / 1'000'000), m_inv.retries);
}

Commissioning::Arrival Commissioning::waitForSensor()
{
    int garbled = 0;
    bool shown = false;
    while (!m_stop.requested()) {
        if (!shown && errIsTerminal()) {
            printProgress(QStringLiteral("waiting for the next sensor at address %1 (it gets %2) ...")
                              .arg(m_inv.factoryAddress).arg(m_next));
            shown = true;
        }
        QElapsedTimer took;
        took.start();
        // No retries, because the loop asks again anyway and the time taken must cover a single
        // request and reply.
        const Exchange e = m_s.master.exchange(luxQuery(m_inv.factoryAddress), pollWaitMs(), 0);
        if (e.outcome == Exchange::Outcome::LineLost)
            return Arrival::LineLost;
        if (e.outcome == Exchange::Outcome::Answer || e.outcome == Exchange::Outcome::Exception) {
            const ReplyDeadline &timing = m_s.master.timing();
            // The reply's own time on the wire is taken off, leaving the time up to its start. The
            // floor of 0 guards against a calculated wire time longer than the measured one.
            m_jigReplyNs = std::max<qint64>(took.nsecsElapsed() - wireNs(timing.baudRate, int(e.reply.size())), 0);
            if (shown)
                clearProgress();
            return Arrival::Sensor;
        }
        // One exchange that is not garbled resets the count, so scattered noise does not add up to
        // a verdict of two sensors.
        garbled = e.garbled ? garbled + 1 : 0;
        if (garbled >= GarbledInARowForTwins) {
            if (shown)
                clearProgress();
            return Arrival::Twins;
        }
        m_stop.sleepMs(PollIntervalMs);
    }
    if (shown)
        clearProgress();
    return Arrival::Stopped;
}

// Uses the retries, unlike waitForSensor(): a single lost reply must not pass for an unplugged
// sensor. An exception or garbled bytes also mean something is still connected.
bool Commissioning::waitUntilGone(int address)
{
    bool shown = false;
    while (!m_stop.requested()) {
        const Exchange e = m_s.master.exchange(luxQuery(address), pollWaitMs(), m_inv.retries);
        if (e.outcome == Exchange::Outcome::LineLost) {
            m_lineLost = true;
            return false;
        }
        if (e.outcome == Exchange::Outcome::NoReply && !e.garbled) {
            if (shown)
                clearProgress();
            return true;
        }
        if (!shown && errIsTerminal()) {
            printProgress(QStringLiteral("unplug the sensor at address %1 ...").arg(address));
            shown = true;
        }
        m_stop.sleepMs(PollIntervalMs);
    }
    if (shown)
        clearProgress();
    return false;
}

// The record is written before the result is shown, so an OK on the screen means the line was
// accepted by the record. If that fails, the sensor is not counted and the loop ends. A newAddress
// of 0 means no new address was given.
void Commissioning::finishSensor(JobRecord &record, const QString &shown, qint64 firstAnswerNs)
{
    record.timeMs = QDateTime::currentMSecsSinceEpoch();
    QString error;
    if (!m_inv.dryRun && !m_record.append(record, &error)) {
        printErr(QStringLiteral("kv4730-cli: ") + error);
        m_outputFailed = true;
        return;
    }
    const double seconds = double(m_clock.nsecsElapsed() - firstAnswerNs) / 1e9;
    const bool ok = record.outcome == QLatin1String("OK");
    // One short line, its word first, for an operator a metre away from the screen.
    const QString word = ok ? QStringLiteral("OK  ") : QStringLiteral("FAIL");
    const QString address = record.newAddress ? QStringLiteral("address %1").arg(record.newAddress)
                                              : QStringLiteral("at address %1").arg(record.oldAddress);
    QString line = QStringLiteral("%1  %2  %3").arg(word, address, shown);
    if (!m_inv.dryRun)
        line += QStringLiteral("  (%1 s)").arg(seconds, 0, 'f', 3);
    if (!printOut(line))
        m_outputFailed = true;
    if (ok)
        m_done.push_back(record.newAddress);
    else if (record.outcome == QLatin1String("REFUSED"))
        ++m_refused;
    else
        m_failed.push_back(record.newAddress ? record.newAddress : record.oldAddress);
}

void Commissioning::refuseTwins(qint64 firstAnswerNs)
{
    JobRecord record;
    record.kind = QStringLiteral("commission");
    record.oldAddress = m_inv.factoryAddress;
    record.outcome = QStringLiteral("REFUSED");
    record.failure = QStringLiteral("more than one sensor answers at address %1 (their replies collide); "
                                    "plug in one at a time; nothing was written").arg(m_inv.factoryAddress);
    printErr(QStringLiteral("kv4730-cli: commission: ") + record.failure);
    finishSensor(record, record.failure, firstAnswerNs);
}

// The steps go from harmless to lasting: check that the next address is free, change the address,
// apply the profile, take a reading. The first failure ends the sensor with one record, while a
// lost line leaves through m_lineLost.
void Commissioning::commissionOne(qint64 firstAnswerNs)
{
    const int factory = m_inv.factoryAddress;
    const int next = m_next;
    const QString who = stationName(next);
    JobRecord record;
    record.kind = QStringLiteral("commission");
    record.oldAddress = factory;
    const auto fail = [&](const QString &outcome, const QString &failure) {
        record.outcome = outcome;
        record.failure = failure;
        printErr(QStringLiteral("kv4730-cli: commission: ") + failure);
        finishSensor(record, failure, firstAnswerNs);
    };
    const auto lost = [this] { m_lineLost = true; };

    const Exchange atNext = probe(next);
    if (atNext.outcome == Exchange::Outcome::LineLost)
        return lost();
    // Anything but clean silence counts as taken, including an exception or garbled bytes. This
    // comes before any write, so a refused sensor keeps its factory address.
    if (atNext.outcome != Exchange::Outcome::NoReply || atNext.garbled)
        return fail(QStringLiteral("REFUSED"),
                    QStringLiteral("address %1 already %2; nothing was written")
                        .arg(next)
                        .arg(atNext.garbled ? QStringLiteral("gives garbled bytes (one or more sensors have it)")
                                            : QStringLiteral("answers (another sensor has it)")));

    // The address the sensor answers at for the remaining steps. In a dry run it stays at the
    // factory address, since nothing was changed.
    int station = factory;
    if (m_inv.dryRun) {
        if (!printOut(QStringLiteral("would give address %1 to the sensor at %2").arg(next).arg(factory)))
            m_outputFailed = true;
    } else if (next != factory) {
        const RequestFrame change = AddressChangeRequest(std::uint8_t(factory), std::uint8_t(next));
        const Exchange e = m_s.master.exchange(change, m_inv.timeoutMs, m_inv.retries);
        QString problem = e.outcome == Exchange::Outcome::Answer ? echoDifference(change, e.reply)
                                                                 : failureReason(e, stationName(factory), m_inv.timeoutMs);
        if (e.outcome == Exchange::Outcome::LineLost)
            return lost();
        if (!problem.isEmpty()) {
            // Whether the change took or not, the address is given out once a sensor answers there.
            if (probe(next).outcome == Exchange::Outcome::Answer)
                record.newAddress = next;
            return fail(QStringLiteral("FAIL"), QStringLiteral("the address change to %1: %2").arg(next).arg(problem));
        }
        station = next;
        // Set as soon as the echo is right, so that the record of a later failure, say a reading
        // out of range, still names the address the sensor now has.
        record.newAddress = next;
    }

    // Without --profile an empty one is applied, so the rows for the record come through the same
    // path either way.
    ParameterProfile none;
    const ProfileApplied applied = applyProfile(m_s.master, station, m_inv.profile ? *m_inv.profile : none,
                                                m_inv.timeoutMs, m_inv.retries, m_inv.dryRun);
    if (applied.exitCode == ExitPort)
        return lost();
    if (applied.exitCode != ExitDone)
        return fail(QStringLiteral("FAIL"), QStringLiteral("the profile: ") + applied.failure);
    record.rows = applied.rows;
    for (const RowChange &change : applied.changes) {
        if (!printOut(changeText(change) + (m_inv.dryRun ? QStringLiteral(" (dry run: not written)") : QString())))
            m_outputFailed = true;
    }

    const Exchange reading = m_s.master.exchange(luxQuery(station), m_inv.timeoutMs, m_inv.retries);
    if (reading.outcome == Exchange::Outcome::LineLost)
        return lost();
    if (reading.outcome != Exchange::Outcome::Answer)
        return fail(QStringLiteral("FAIL"), QStringLiteral("the reading: ") + failureReason(reading, who, m_inv.timeoutMs));
    const std::uint16_t lux = replyRegister(reading.reply, 0);
    record.lux = lux;
    // Tested before --expect-lux, as a range reaching up to this value would otherwise accept a
    // sensor that has no reading.
    if (lux == NoValidReading)
        return fail(QStringLiteral("FAIL"), QStringLiteral("the reading is %1, the sensor's \"no valid reading\"").arg(lux));
    if (m_inv.expectLux && (lux < m_inv.expectLux->first || lux > m_inv.expectLux->second))
        return fail(QStringLiteral("FAIL"), QStringLiteral("lux %1 outside %2-%3").arg(lux).arg(m_inv.expectLux->first)
                                                .arg(m_inv.expectLux->second));
    record.outcome = QStringLiteral("OK");
    finishSensor(record, QStringLiteral("lux %1").arg(lux), firstAnswerNs);
}

int Commissioning::run()
{
    m_clock.start();
    const std::optional<int> last = m_record.lastAddressGiven();
    // With --addresses 10-49 and 14 last in the record, the next is 15; with 5 last it is 10,
    // because the range's start is the lower limit.
    m_next = last ? std::max(*last + 1, m_inv.firstAddress) : m_inv.firstAddress;
    if (last)
        printErr(QStringLiteral("kv4730-cli: commission: the record gave out %1 last; next is %2").arg(*last).arg(m_next));
    while (!m_stop.requested() && !m_lineLost && !m_outputFailed) {
        if (m_next > m_inv.lastAddress) {
            printErr(QStringLiteral("kv4730-cli: commission: every address of %1-%2 is given out")
                         .arg(m_inv.firstAddress).arg(m_inv.lastAddress));
            break;
        }
        const Arrival arrival = waitForSensor();
        if (arrival == Arrival::Stopped)
            break;
        if (arrival == Arrival::LineLost) {
            m_lineLost = true;
            break;
        }
        // Taken once the sensor has answered, so the seconds shown to the operator leave out the
        // wait for it to be plugged in.
        const qint64 firstAnswerNs = m_clock.nsecsElapsed();
        int gone = m_inv.factoryAddress;
        if (arrival == Arrival::Twins) {
            refuseTwins(firstAnswerNs);
        } else {
            commissionOne(firstAnswerNs);
            const std::optional<int> given = m_record.lastAddressGiven();
            // Decided by the record and not by OK or FAIL: a sensor that failed after its address
            // change has used up that address. It now answers there, so that is also where its
            // removal is watched. A dry run writes no record and keeps the same address.
            if (!m_inv.dryRun && given && *given == m_next) {
                gone = m_next;
                ++m_next;
            }
        }
        // Waiting for the sensor to go keeps it from being met again as the next new one, which
        // matters when it was refused and still sits at the factory address.
        if (m_lineLost || m_outputFailed || !waitUntilGone(gone))
            break;
    }
    printErr(QStringLiteral("kv4730-cli: commission: %1 done (%2), %3 failed (%4), %5 refused; next address %6")
                 .arg(m_done.size()).arg(addressList(m_done)).arg(m_failed.size()).arg(addressList(m_failed))
                 .arg(m_refused).arg(m_next));
    if (m_lineLost) {
        printErr(QStringLiteral("kv4730-cli: the port went away"));
        return ExitPort;
    }
    if (m_outputFailed)
        return ExitOutput;
    // Stopping by key is a normal end: the code is ExitDone unless a sensor failed or was refused.
    // A lost line or a failed output has already returned its own code.
    return m_failed.empty() && m_refused == 0 ? ExitDone : ExitSensorFailed;
}

} // namespace

int runCommission(const Session &s)
{
    const Invocation &inv = s.invocation;
    RecordFile record(inv.recordPath, inv.recordFormat);
    QString error;
    // The record is opened before the first request, so a file that cannot be used ends the run
    // while the sensors are still untouched.
    if (!record.open(&error, inv.dryRun)) {
        printErr(QStringLiteral("kv4730-cli: ") + error + QStringLiteral("; nothing was sent"));
        return ExitUsage;
    }
    return Commissioning(s, record).run();
}
