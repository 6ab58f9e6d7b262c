#include "cli/commands.h"

#include "cli/console.h"
#include "cli/exchange_report.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "cli/line_target.h"
#include "cli/line_timing.h"
#include "cli/lux_query.h"
#include "cli/stop_request.h"
#include "cli/reading_time.h"
#include "cli/watch_output.h"
#include "outputs/reading.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <limits>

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

int runRead(const Session &s)
{
    const Invocation &inv = s.invocation;
    const int registers = std::max(inv.registers, 1);
    const Exchange e = s.master.exchange(luxQuery(inv.station, registers), inv.timeoutMs, inv.retries);
    if (e.outcome != Exchange::Outcome::Answer)
        return reportFailure(e, stationName(inv.station), inv.timeoutMs);
    if (inv.registers == 0)
        return printOut(QString::number(replyRegister(e.reply, 0))) ? ExitDone : reportOutputFailure();
    for (int i = 0; i < registers; ++i) {
        if (!printOut(QStringLiteral("%1 %2").arg(i).arg(replyRegister(e.reply, i))))
            return reportOutputFailure();
    }
    return ExitDone;
}

int runWatch(const Session &s)
{
    const Invocation &inv = s.invocation;
    const StopRequest stop;
    WatchOutput output(inv);
    if (const int failed = output.open(); failed != ExitDone)
        return failed;

    const RequestFrame query = luxQuery(inv.station);
    WatchFigures figures;
    StationHealth health;
    health.station = inv.station;
    QElapsedTimer clock;
    clock.start();
    qint64 nextMs = 0;
    int result = ExitDone;
    // With no answer at all, the watch ends with the code of the last failure: what the line
    // did last is what a script acts on, and what the last message on standard error says.
    int lastFailure = ExitDone;
    while (!stop.requested() && (inv.count == 0 || figures.sent < inv.count)) {
        stop.sleepMs(nextMs - clock.elapsed());
        if (stop.requested())
            break;
        Reading reading;
        reading.msSinceEpoch = QDateTime::currentMSecsSinceEpoch();
        reading.time = readingTime(reading.msSinceEpoch, inv.timeStyle);
        reading.station = inv.station;
        QElapsedTimer replyClock;
        replyClock.start();
        const Exchange e = s.master.exchange(query, inv.timeoutMs, inv.retries);
        ++figures.sent;
        ++health.sent;
        switch (e.outcome) {
        case Exchange::Outcome::Answer:
            reading.lux = replyRegister(e.reply, 0);
            reading.replySeconds = double(replyClock.nsecsElapsed()) / 1e9;
            figures.add(*reading.lux);
            ++health.answered;
            break;
        case Exchange::Outcome::Exception:
            ++health.exceptions;
            break;
        case Exchange::Outcome::Malformed:
            ++(e.problem == QLatin1String("CRC error") ? health.crcErrors : health.malformed);
            break;
        default:
            ++health.noReply;
            break;
        }
        if (!reading.lux)
            reading.error = failureReason(e, stationName(inv.station), inv.timeoutMs);
        output.health(health);
        if (!output.write(reading)) {
            result = reportOutputFailure();
            break;
        }
        if (e.outcome != Exchange::Outcome::Answer) {
            printErr(QStringLiteral("kv4730-cli: ") + reading.time + u' ' + reading.error);
            lastFailure = exitCodeOf(e);
            if (e.outcome == Exchange::Outcome::LineLost) {
                result = ExitPort;
                break;
            }
        }
        if (output.failed()) {
            result = ExitPort;
            break;
        }
        // Queries keep to their schedule; one that ran late takes the next free slot.
        nextMs += inv.intervalMs;
        if (nextMs < clock.elapsed())
            nextMs += (clock.elapsed() - nextMs) / inv.intervalMs * inv.intervalMs + inv.intervalMs;
    }
    output.finish();
    printErr(QStringLiteral("kv4730-cli: watch: ") + figures.summary());
    // A broker that refused the login stops the watch whatever the line did.
    if (result == ExitPort)
        return result;
    // A watch that never got an answer saw no working sensor, however it was ended.
    if (result == ExitDone && figures.answered == 0)
        return lastFailure;
    return result;
}

int runScan(const Session &s)
{
    const Invocation &inv = s.invocation;
    // A silent station costs the whole time-out: keep it to the reply's time on the wire
    // (7 bytes for one register) and a margin for the sensor's turn-around.
    const int timeoutMs = inv.timeoutGiven ? inv.timeoutMs : scanTimeoutMs(s.target.baudRate);
    const bool progress = errIsTerminal();
    int found = 0;
    for (int station = inv.from; station <= inv.to; ++station) {
        if (progress)
            printProgress(QStringLiteral("scan: station %1 of %2-%3, %4 found").arg(station).arg(inv.from).arg(inv.to).arg(found));
        const Exchange e = s.master.exchange(luxQuery(station), timeoutMs, inv.retries);
        if (e.outcome == Exchange::Outcome::NoReply)
            continue;
        // Whatever is said of this station stands on a line of its own.
        if (progress)
            clearProgress();
        switch (e.outcome) {
        case Exchange::Outcome::Answer:
        case Exchange::Outcome::Exception:
            // An exception reply is an answer too: a station is there, and it says what it
            // thinks of the query.
            ++found;
            if (!printOut(QStringLiteral("%1 %2").arg(station).arg(e.outcome == Exchange::Outcome::Answer
                                                                      ? QString::number(replyRegister(e.reply, 0))
                                                                      : exceptionText(e.exceptionCode))))
                return reportOutputFailure();
            break;
        case Exchange::Outcome::LineLost:
            return reportFailure(e, stationName(station), timeoutMs);
        default:
            // A garbled reply may be two stations at one address.
            printErr(QStringLiteral("kv4730-cli: ") + failureReason(e, stationName(station), timeoutMs));
            break;
        }
    }
    if (progress)
        clearProgress();
    if (found == 0) {
        printErr(QStringLiteral("kv4730-cli: no station answered from %1 to %2 (time-out %3 ms)")
                     .arg(inv.from).arg(inv.to).arg(timeoutMs));
        return ExitNoReply;
    }
    return ExitDone;
}
