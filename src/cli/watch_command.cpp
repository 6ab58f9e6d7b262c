#include "cli/commands.h"

#include "cli/console.h"
#include "cli/exchange_report.h"
#include "cli/exit_codes.h"
#include "master/frame_trace.h"
#include "cli/invocation.h"
#include "cli/lux_query.h"
#include "cli/reading_time.h"
#include "cli/stop_request.h"
#include "master/station_schedule.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <map>

namespace {

struct WatchFigures
{
    qint64 sent = 0;
    qint64 answered = 0;
    std::uint16_t minimum = std::numeric_limits<std::uint16_t>::max();
    std::uint16_t maximum = 0;
    double sum = 0;

    void add(std::uint16_t lux)
    {
        ++answered;
        minimum = std::min(minimum, lux);
        maximum = std::max(maximum, lux);
        sum += lux;
    }

    QString summary() const
    {
        QString text = QStringLiteral("sent %1, answered %2, missed %3").arg(sent).arg(answered).arg(sent - answered);
        if (answered == 0)
            return text + QStringLiteral(", no lux");
        return text + QStringLiteral(", min / mean / max lux %1 / %2 / %3")
                          .arg(minimum)
                          .arg(sum / double(answered), 0, 'f', 1)
                          .arg(maximum);
    }
};

} // namespace

int runWatch(const Session &s)
{
    const Invocation &inv = s.invocation;
    const StopRequest stop;
    const FrameTrace trace(inv.verbose);
    const QChar separator = inv.csv ? u',' : u' ';
    if (inv.csv && !printOut(QStringLiteral("time,station,lux")))
        return reportOutputFailure();

    const std::vector<int> stations = inv.stations.empty() ? std::vector<int>{inv.station} : inv.stations;
    StationSchedule schedule(stations);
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
        for (const int station : schedule.nextRound()) {
            if (stop.requested())
                break;
            const QString time = readingTime(QDateTime::currentMSecsSinceEpoch(), inv.timeStyle);
            const Exchange e = s.master.exchange(luxQuery(station), inv.timeoutMs, inv.retries);
            WatchFigures &f = figures[station];
            ++f.sent;
            QString value;
            if (e.outcome == Exchange::Outcome::Answer) {
                const std::uint16_t lux = replyRegister(e.reply, 0);
                f.add(lux);
                value = QString::number(lux);
                if (schedule.answered(station))
                    trace.event(QStringLiteral("station %1 answers again: asked in every round").arg(station));
            } else if (schedule.missed(station)) {
                trace.event(QStringLiteral("station %1 missed %2 rounds in a row: asked only every %3th round until it answers")
                                .arg(station).arg(StationSchedule::MissesBeforeBackOff).arg(StationSchedule::BackOffRounds));
            }
            if (!printOut(time + separator + QString::number(station) + separator + value)) {
                result = reportOutputFailure();
                break;
            }
            if (e.outcome != Exchange::Outcome::Answer) {
                printErr(QStringLiteral("kv4730-cli: ") + time + u' '
                         + failureReason(e, stationName(station), inv.timeoutMs));
                lastFailure = exitCodeOf(e);
                if (e.outcome == Exchange::Outcome::LineLost) {
                    result = ExitPort;
                    break;
                }
            }
        }
        // Rounds keep to their schedule; one that ran late takes the next free slot. With no
        // interval, the next round follows at once (the line's silence is the master's to keep).
        if (inv.intervalMs > 0) {
            nextMs += inv.intervalMs;
            if (nextMs < clock.elapsed())
                nextMs += (clock.elapsed() - nextMs) / inv.intervalMs * inv.intervalMs + inv.intervalMs;
        }
    }
    // A reply later than the time-out may still come, in pieces as far apart as the byte time-out.
    s.master.finish(std::max(inv.timeoutMs, inv.byteTimeoutMs));
    qint64 answered = 0;
    for (const int station : stations) {
        const auto it = figures.find(station);
        const WatchFigures f = it == figures.end() ? WatchFigures{} : it->second;
        answered += f.answered;
        printErr(QStringLiteral("kv4730-cli: watch: ") + (stations.size() > 1 ? QStringLiteral("station %1: ").arg(station) : QString())
                 + f.summary());
    }
    // A watch that never got an answer saw no working sensor, however it was ended.
    if (result == ExitDone && answered == 0)
        return lastFailure;
    return result;
}
