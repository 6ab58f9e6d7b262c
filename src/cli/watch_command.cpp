#include "cli/commands.h"

#include "cli/console.h"
#include "cli/request_outcome.h"
#include "cli/exit_codes.h"
#include "master/frame_trace.h"
#include "cli/invocation.h"
#include "cli/lux_query.h"
#include "cli/reading_time.h"
#include "cli/stop_request.h"
#include "cli/watch_output.h"
#include "master/bus_health.h"
#include "master/station_schedule.h"
#include "outputs/reading.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <map>

namespace {

struct WatchFigures
{
    // Queries, each answered or missed. What went on the line for them, retries too, and how
    // many of those were answered, are the bus health's counts of the station (summary's
    // counts): a query ends at its first answer, so its answered requests are its answers.
    qint64 asked = 0;
    qint64 noValidReading = 0;
    qint64 withLux = 0;
    std::uint16_t minimum = std::numeric_limits<std::uint16_t>::max();
    std::uint16_t maximum = 0;
    double sum = 0;

    void add(std::uint16_t lux)
    {
        ++withLux;
        minimum = std::min(minimum, lux);
        maximum = std::max(maximum, lux);
        sum += lux;
    }

    QString summary(const OutcomeCounts &counts) const
    {
        const qint64 answered = counts[AttemptOutcome::Answer];
        const qint64 requests = counts.sent();
        QString text = QStringLiteral("asked %1, answered %2, missed %3").arg(asked).arg(answered).arg(asked - answered);
        // A request the line lost on its way is in no count: only retries make more requests.
        if (requests > asked)
            text += QStringLiteral(" (%1 requests with the retries, the health's sent)").arg(requests);
        if (noValidReading > 0)
            text += QStringLiteral(", %1 without a valid reading (%2)").arg(noValidReading).arg(NoValidReading);
        if (withLux == 0)
            return text + QStringLiteral(", no lux");
        return text + QStringLiteral(", min / mean / max lux %1 / %2 / %3")
                          .arg(minimum)
                          .arg(sum / double(withLux), 0, 'f', 1)
                          .arg(maximum);
    }
};

// A station's counts as the plant's outputs take them (the metrics' exchange counters).
StationHealth plantHealth(int station, const StationRecord &r)
{
    StationHealth health;
    health.station = station;
    health.outcomes = r.outcomes;
    health.droppedLateBytes = r.droppedLateBytes;
    return health;
}

bool sameCounts(const StationHealth &a, const StationHealth &b)
{
    return a.outcomes == b.outcomes && a.droppedLateBytes == b.droppedLateBytes;
}

// Hands the plant's outputs the master's own counts of every station they changed for: an
// exchange with one station can count late bytes against another (the one whose reply they
// were), so every station the master names as changed is looked at, not only the one just
// asked; the others of a bus of 247 are not.
class HealthHandOver
{
public:
    HealthHandOver(BusHealth &bus, WatchOutput &output) : m_bus(bus), m_output(output) {}

    void update()
    {
        for (const int station : m_bus.takeChangedStations()) {
            StationHealth health = plantHealth(station, m_bus.stations().at(station));
            for (const qint64 ns : m_bus.takeReplyTimes(station))
                health.replySeconds.push_back(double(ns) / 1e9);
            const auto last = m_handed.find(station);
            if (last != m_handed.end() && health.replySeconds.empty() && sameCounts(last->second, health))
                continue;
            m_output.health(health);
            health.replySeconds.clear();
            m_handed[station] = std::move(health);
        }
    }

private:
    BusHealth &m_bus;
    WatchOutput &m_output;
    std::map<int, StationHealth> m_handed;
};

// One station asked once: its reading, counted in its figures, and its place in the schedule
// moved by the outcome. The exchange itself goes to *outcome.
Reading askStation(const Session &s, int station, StationSchedule *schedule, const FrameTrace &trace,
                   WatchFigures &f, Exchange *outcome)
{
    const Invocation &inv = s.invocation;
    Reading reading;
    reading.msSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    reading.time = readingTime(reading.msSinceEpoch, inv.timeStyle);
    reading.station = station;
    const Exchange e = s.master.exchange(luxQuery(station), inv.timeoutMs, inv.retries);
    ++f.asked;
    if (e.outcome == Exchange::Outcome::Answer) {
        reading.answered = true;
        if (const std::uint16_t value = replyRegister(e.reply, 0); value != NoValidReading) {
            reading.lux = value;
            f.add(value);
        } else {
            reading.error = QStringLiteral("%1 answered %2: no valid reading (nothing measured, or beyond its range)")
                                .arg(stationName(station)).arg(NoValidReading);
            ++f.noValidReading;
        }
        if (schedule && schedule->answered(station))
            trace.event(QStringLiteral("station %1 answers again: asked in every round").arg(station));
    } else {
        reading.error = failureReason(e, stationName(station), inv.timeoutMs);
        if (schedule && schedule->missed(station))
            trace.event(QStringLiteral("station %1 missed %2 rounds in a row: asked only every %3th round until it answers")
                            .arg(station).arg(StationSchedule::MissesBeforeBackOff).arg(StationSchedule::BackOffRounds));
    }
    *outcome = e;
    return reading;
}

// When the round after one due at nextMs starts: rounds keep to their schedule, and one that
// ran late takes the next free slot. With no interval, the next round follows at once (the
// line's silence is the master's to keep).
qint64 nextRoundMs(qint64 nextMs, qint64 nowMs, int intervalMs)
{
    if (intervalMs <= 0)
        return nextMs;
    nextMs += intervalMs;
    if (nextMs < nowMs)
        nextMs += (nowMs - nextMs) / intervalMs * intervalMs + intervalMs;
    return nextMs;
}

// Each station's closing line on standard error; the answers of them all.
qint64 printSummaries(const std::vector<int> &stations, const std::map<int, WatchFigures> &figures, const BusHealth &health)
{
    qint64 answered = 0;
    for (const int station : stations) {
        const auto it = figures.find(station);
        const WatchFigures f = it == figures.end() ? WatchFigures{} : it->second;
        const auto record = health.stations().find(station);
        const OutcomeCounts counts = record == health.stations().end() ? OutcomeCounts{} : record->second.outcomes;
        answered += counts[AttemptOutcome::Answer];
        printErr(QStringLiteral("kv4730-cli: watch: ") + (stations.size() > 1 ? QStringLiteral("station %1: ").arg(station) : QString())
                 + f.summary(counts));
    }
    return answered;
}

} // namespace

int runWatch(const Session &s)
{
    const Invocation &inv = s.invocation;
    const StopRequest stop;
    const FrameTrace trace(inv.verbose);
    OutputSettings outputs = inv.outputs;
    if (outputs.mqtt)
        describeWatch(*outputs.mqtt, inv);
    WatchOutput output(*inv.format, outputs);
    if (const int failed = output.open(); failed != ExitDone)
        return failed;

    if (output.takesHealth())
        s.health.keepReplyTimes();
    HealthHandOver handOver(s.health, output);

    const std::vector<int> stations = inv.stations.empty() ? std::vector<int>{inv.station} : inv.stations;
    StationSchedule schedule(stations);
    // A lone station has no others to keep waiting: it is asked every round, missed or not.
    const bool backOff = stations.size() > 1;
    std::map<int, WatchFigures> figures;
    QElapsedTimer clock;
    clock.start();
    qint64 nextMs = 0;
    qint64 rounds = 0;
    int result = ExitDone;
    // With no answer at all, the watch ends with the code of the last failure: what the line
    // did last is what a script acts on, and what the last message on standard error says.
    int lastFailure = ExitDone;
    while (!stop.requested() && result == ExitDone && (inv.count == 0 || rounds < inv.count)) {
        stop.sleepMs(nextMs - clock.elapsed());
        if (stop.requested())
            break;
        ++rounds;
        // Each station in turn: one that does not answer costs its own time-out, and one
        // missing round after round is asked only now and then.
        for (const int station : backOff ? schedule.nextRound() : stations) {
            if (stop.requested())
                break;
            Exchange e;
            const Reading reading = askStation(s, station, backOff ? &schedule : nullptr, trace, figures[station], &e);
            if (output.takesHealth())
                handOver.update();
            if (!output.write(reading)) {
                result = reportOutputFailure();
                break;
            }
            if (!reading.lux)
                printErr(QStringLiteral("kv4730-cli: ") + reading.time + u' ' + reading.error);
            if (e.outcome != Exchange::Outcome::Answer) {
                lastFailure = exitCodeOf(e);
                if (e.outcome == Exchange::Outcome::LineLost) {
                    result = ExitPort;
                    break;
                }
            }
            // The broker refused the login on a later connection: the watch cannot go on.
            if (output.failed()) {
                result = ExitPort;
                break;
            }
        }
        nextMs = nextRoundMs(nextMs, clock.elapsed(), inv.intervalMs);
    }
    // A reply later than the time-out may still come, in pieces as far apart as the byte time-out.
    s.master.finish(std::max(inv.timeoutMs, inv.byteTimeoutMs));
    // The late bytes counted meanwhile reach the last scrape as they reach the table.
    if (output.takesHealth())
        handOver.update();
    output.finish();
    const qint64 answered = printSummaries(stations, figures, s.health);
    // A broker that refused the login stops the watch whatever the line did.
    if (result == ExitPort)
        return result;
    // A watch that never got an answer saw no working sensor, however it was ended.
    if (result == ExitDone && answered == 0)
        return lastFailure;
    return result;
}
