#include "cli/commands.h"

#include "cli/console.h"
#include "cli/exchange_report.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "cli/lux_query.h"

int runAddress(const Session &s)
{
    const Invocation &inv = s.invocation;
    // Every sensor answers the address read, whatever its address: with two on the line their
    // replies collide.
    printErr(QStringLiteral("kv4730-cli: the address read is answered by every sensor: exactly one may be on the line"));
    const Exchange e = s.master.exchange(AddressReadRequest(), inv.timeoutMs, inv.retries);
    if (e.outcome != Exchange::Outcome::Answer)
        return reportFailure(e, QStringLiteral("the address read"), inv.timeoutMs);
    // The reply is FA 25 02 <address> 00 and its CRC.
    return printOut(QString::number(std::uint8_t(e.reply.at(3)))) ? ExitDone : reportOutputFailure();
}

int runSetAddress(const Session &s)
{
    const Invocation &inv = s.invocation;
    const RequestFrame request = AddressChangeRequest(std::uint8_t(inv.oldAddress), std::uint8_t(inv.newAddress));
    const Exchange change = s.master.exchange(request, inv.timeoutMs, inv.retries);
    if (change.outcome != Exchange::Outcome::Answer)
        return reportFailure(change, stationName(inv.oldAddress), inv.timeoutMs);
    // The sensor echoes the write from its old address, then answers at the new one.
    if (!echoMatches(request, change.reply))
        return ExitBadReply;

    const RequestFrame query = luxQuery(inv.newAddress);
    const Exchange confirm = s.master.exchange(query, inv.timeoutMs, inv.retries);
    if (confirm.outcome != Exchange::Outcome::Answer) {
        printErr(QStringLiteral("kv4730-cli: the sensor took the address change, but:"));
        return reportFailure(confirm, stationName(inv.newAddress), inv.timeoutMs);
    }
    const bool shown = printOut(QStringLiteral("address %1 changed to %2; station %2 answers with %3 lx")
                                    .arg(inv.oldAddress).arg(inv.newAddress).arg(replyRegister(confirm.reply, 0)));
    return shown ? ExitDone : reportOutputFailure();
}
