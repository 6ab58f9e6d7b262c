#include "cli/commands.h"

#include "cli/console.h"
#include "cli/request_outcome.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "cli/line_target.h"
#include "cli/lux_query.h"
#include "cli/stop_request.h"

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

QString row(bool csv, int station, qint32 baud, const QString &lux, const QString &note)
{
    if (csv)
        return QStringLiteral("%1,%2,%3,%4").arg(station).arg(baud).arg(lux, note);
    return QStringLiteral("%1 %2 %3").arg(station).arg(baud).arg(lux.isEmpty() ? note : lux);
}

} // namespace

int runScan(const Session &s)
{
    const Invocation &inv = s.invocation;
    const std::vector<qint32> rates = inv.bauds.empty() ? std::vector<qint32>{s.target.baudRate} : inv.bauds;
    const bool progress = errIsTerminal();
    const StopRequest stop;
    if (inv.csv && !printOut(QStringLiteral("station,baud,lux,note")))
        return reportOutputFailure();

    int found = 0;
    std::map<int, std::vector<qint32>> foundAt;
    std::vector<Garbled> garbled;
    for (const qint32 baud : rates) {
        if (stop.requested())
            break;
        if (baud != s.master.timing().baudRate && !s.master.changeRate(baud)) {
            printErr(QStringLiteral("kv4730-cli: the driver refuses %1 baud").arg(baud));
            return ExitPort;
        }
        for (int station = inv.from; station <= inv.to && !stop.requested(); ++station) {
            if (progress)
                printProgress(QStringLiteral("scan: %1 baud, station %2 of %3-%4, %5 found")
                                  .arg(baud).arg(station).arg(inv.from).arg(inv.to).arg(found));
            // A probe waits as long as the line's timing says a reply takes to begin, unless
            // the operator gave a time-out of his own.
            const Exchange e = inv.timeoutGiven ? s.master.exchange(luxQuery(station), inv.timeoutMs, inv.retries)
                                                : s.master.exchangeByTiming(luxQuery(station), inv.retries);
            if (e.outcome == Exchange::Outcome::NoReply && !e.garbled)
                continue;
            // Whatever is said of this station stands on a line of its own.
            if (progress)
                clearProgress();
            QString line;
            switch (e.outcome) {
            case Exchange::Outcome::Answer:
                ++found;
                foundAt[station].push_back(baud);
                line = row(inv.csv, station, baud, QString::number(replyRegister(e.reply, 0)), {});
                break;
            case Exchange::Outcome::Exception:
                // An exception reply is an answer too: a station is there, and it says what it
                // thinks of the query.
                ++found;
                foundAt[station].push_back(baud);
                line = row(inv.csv, station, baud, {}, exceptionText(e.exceptionCode));
                break;
            case Exchange::Outcome::LineLost:
                return reportFailure(e, stationName(station), inv.timeoutMs);
            default:
                garbled.push_back({station, baud, e});
                line = row(inv.csv, station, baud, {}, QStringLiteral("garbled"));
                break;
            }
            if (!printOut(line))
                return reportOutputFailure();
        }
    }
    if (progress)
        clearProgress();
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
        printErr(QStringLiteral("kv4730-cli: no station answered from %1 to %2 at %3 baud")
                     .arg(inv.from).arg(inv.to).arg(shown.join(QStringLiteral(", "))));
        return garbled.empty() ? ExitNoReply : ExitBadReply;
    }
    return ExitDone;
}
