#include "cli/commands.h"

#include "cli/console.h"
#include "cli/request_outcome.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "cli/line_target.h"
#include "cli/lux_query.h"
#include "cli/stop_request.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

struct Garbled
{
    int station;
    qint32 baud;
    Exchange exchange;
};

// What most likely garbled a reply. Two sensors at one address answer together and their
// frames collide: the garble begins with the station's own address. A sensor at another rate
// hears noise and sends noise, from no station in particular. Noise may do either.
QString likelyCauses(const Garbled &g, const std::map<int, std::vector<qint32>> &foundAt)
{
    if (g.exchange.lateFrom >= 0)
        return QStringLiteral("a late reply of station %1 ran into it (station %1 answers later than the scan waits: "
                              "--turnaround)").arg(g.exchange.lateFrom);
    const bool ownAddress = !g.exchange.reply.isEmpty() && std::uint8_t(g.exchange.reply.at(0)) == g.station;
    QString causes = ownAddress
        ? QStringLiteral("two sensors at address %1 (their replies collide), or noise on the line").arg(g.station)
        : QStringLiteral("a sensor speaking another rate, or noise on the line");
    if (const auto it = foundAt.find(g.station); it != foundAt.end()) {
        QStringList rates;
        for (const qint32 rate : it->second)
            if (rate != g.baud)
                rates << QString::number(rate);
        if (!rates.isEmpty())
            causes += QStringLiteral("; station %1 answers at %2 baud").arg(g.station).arg(rates.join(QStringLiteral(", ")));
    }
    return causes;
}

// turnaroundNs: from the request's end to the reply's first byte; negative where none was seen.
QString row(bool csv, int station, qint32 baud, const QString &lux, const QString &note, qint64 turnaroundNs = -1)
{
    const QString turnaround = turnaroundNs < 0 ? QString() : QString::number(double(turnaroundNs) / 1e6, 'f', 1);
    if (csv)
        return QStringLiteral("%1,%2,%3,%4,%5").arg(station).arg(baud).arg(lux, note, turnaround);
    QString line = QStringLiteral("%1 %2 %3").arg(station).arg(baud).arg(lux.isEmpty() ? note : lux);
    if (!turnaround.isEmpty())
        line += QStringLiteral(" turnaround %1 ms").arg(turnaround);
    if (!lux.isEmpty() && !note.isEmpty())
        line += QStringLiteral(" (%1)").arg(note);
    return line;
}

} // namespace

int runScan(const Session &s)
{
    const Invocation &inv = s.invocation;
    const std::vector<qint32> rates = inv.bauds.empty() ? std::vector<qint32>{s.target.baudRate} : inv.bauds;
    const bool progress = errIsTerminal();
    const StopRequest stop;
    if (inv.csv && !printOut(QStringLiteral("station,baud,lux,note,turnaround_ms")))
        return reportOutputFailure();

    int found = 0;
    std::map<int, std::vector<qint32>> foundAt;
    std::vector<Garbled> garbled;
    std::vector<int> foundNow;   // at the rate being scanned
    std::vector<LateReply> late; // proofs of stations not yet listed at this rate
    bool outputFailed = false;
    bool lineLost = false;
    Exchange lost;
    QString lostAt;

    // What is said of a station stands on a line of its own.
    const auto list = [&](const Exchange &e, int station, qint32 baud, const QString &lateNote = {}) {
        if (progress)
            clearProgress();
        QString line;
        switch (e.outcome) {
        case Exchange::Outcome::Answer:
            line = row(inv.csv, station, baud, QString::number(replyRegister(e.reply, 0)), lateNote, e.turnaroundNs);
            break;
        case Exchange::Outcome::Exception:
            // An exception reply is an answer too: a station is there, and it says what it
            // thinks of the query.
            line = row(inv.csv, station, baud, {}, exceptionText(e.exceptionCode), e.turnaroundNs);
            break;
        default:
            garbled.push_back({station, baud, e});
            line = row(inv.csv, station, baud, {}, QStringLiteral("garbled"));
            break;
        }
        if (e.outcome == Exchange::Outcome::Answer || e.outcome == Exchange::Outcome::Exception) {
            ++found;
            foundAt[station].push_back(baud);
            foundNow.push_back(station);
        }
        if (!printOut(line))
            outputFailed = true;
    };
    const auto collectLate = [&] {
        for (LateReply &r : s.master.takeLateReplies())
            if (r.station >= inv.from && r.station <= inv.to && std::ranges::find(foundNow, r.station) == foundNow.end())
                late.push_back(std::move(r));
    };
    // A station whose reply came after the scan had moved on is there: it is asked again, as
    // long as its turnaround says, and listed with what it said.
    const auto askLateOnes = [&](qint32 baud) {
        while (!late.empty() && !outputFailed && !lineLost && !stop.requested()) {
            const LateReply proof = late.front();
            late.erase(late.begin());
            if (std::ranges::find(foundNow, proof.station) != foundNow.end())
                continue;
            const Exchange e = s.master.exchangeAfterTurnaround(luxQuery(proof.station), proof.turnaroundNs,
                                                                std::max(inv.retries, 1));
            collectLate();
            if (e.outcome == Exchange::Outcome::LineLost) {
                lineLost = true;
                lost = e;
                lostAt = stationName(proof.station);
            } else if (e.outcome == Exchange::Outcome::Answer || e.outcome == Exchange::Outcome::Exception) {
                // Of its two turnarounds the shorter is the sensor's own: what makes the other
                // longer is the master's machine waking late.
                Exchange seen = e;
                seen.turnaroundNs = std::min(e.turnaroundNs, proof.turnaroundNs);
                list(seen, proof.station, baud);
            } else {
                // It answered once: never absent. What its late reply said stands for it.
                Exchange seen;
                seen.reply = proof.frame;
                seen.turnaroundNs = proof.turnaroundNs;
                const ReplyCheck check = checkReply(luxQuery(proof.station), proof.frame, true);
                seen.outcome = check.verdict == ReplyCheck::Verdict::Exception ? Exchange::Outcome::Exception
                                                                               : Exchange::Outcome::Answer;
                seen.exceptionCode = check.exceptionCode;
                if (check.verdict == ReplyCheck::Verdict::Malformed)
                    seen.outcome = Exchange::Outcome::Malformed;
                list(seen, proof.station, baud, QStringLiteral("late reply; not again when asked"));
            }
        }
    };

    for (const qint32 baud : rates) {
        if (stop.requested() || outputFailed || lineLost)
            break;
        if (baud != s.master.timing().baudRate && !s.master.changeRate(baud)) {
            printErr(QStringLiteral("kv4730-cli: the driver refuses %1 baud").arg(baud));
            return ExitPort;
        }
        foundNow.clear();
        late.clear();
        for (int station = inv.from; station <= inv.to && !stop.requested() && !outputFailed && !lineLost; ++station) {
            if (progress)
                printProgress(QStringLiteral("scan: %1 baud, station %2 of %3-%4, %5 found")
                                  .arg(baud).arg(station).arg(inv.from).arg(inv.to).arg(found));
            // A probe waits as long as the line's timing says a reply takes to begin, unless
            // the operator gave a time-out of his own.
            const Exchange e = inv.timeoutGiven ? s.master.exchange(luxQuery(station), inv.timeoutMs, inv.retries)
                                                : s.master.exchangeByTiming(luxQuery(station), inv.retries);
            collectLate();
            if (e.outcome == Exchange::Outcome::LineLost) {
                lineLost = true;
                lost = e;
                lostAt = stationName(station);
                break;
            }
            if (e.outcome != Exchange::Outcome::NoReply || e.garbled)
                list(e, station, baud);
            askLateOnes(baud);
        }
        // Replies still on their way after the last probe.
        if (!stop.requested() && !outputFailed && !lineLost) {
            s.master.finish(LateReplyWindowMs);
            collectLate();
            askLateOnes(baud);
        }
    }
    if (progress)
        clearProgress();
    if (outputFailed)
        return reportOutputFailure();
    if (lineLost)
        return reportFailure(lost, lostAt, inv.timeoutMs);
    s.master.finish(0);
    for (const Garbled &g : garbled)
        printErr(QStringLiteral("kv4730-cli: station %1 at %2 baud gave bytes but no valid reply (%3): likely %4")
                     .arg(g.station).arg(g.baud)
                     .arg(g.exchange.problem.isEmpty() ? QStringLiteral("no reply after them") : g.exchange.problem)
                     .arg(likelyCauses(g, foundAt)));
    if (found == 0) {
        QStringList shown;
        for (const qint32 rate : rates)
            shown << QString::number(rate);
        printErr(QStringLiteral("kv4730-cli: no station answered from %1 to %2 at %3 baud%4")
                     .arg(inv.from).arg(inv.to).arg(shown.join(QStringLiteral(", ")),
                                                    rates.size() == 1 ? QStringLiteral("; sensors at another rate are found with --bauds all")
                                                                      : QString()));
    }
    if (const qint64 untied = s.master.untiedLateBytes(); untied > 0)
        printErr(QStringLiteral("kv4730-cli: %1 late byte%2 came that made no whole reply of a station asked: a sensor "
                                "may answer later than the scan waits, or the adapter hold bytes back longer; give "
                                "--turnaround MS (a sensor's time to answer) or --adapter-latency MS")
                     .arg(untied).arg(untied == 1 ? "" : "s"));
    if (found == 0)
        return garbled.empty() ? ExitNoReply : ExitBadReply;
    return ExitDone;
}
