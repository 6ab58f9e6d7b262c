/*
 * Reads or writes one parameter row of a station. Both commands send a single request through the
 * session's master and print the row's value as parameterText() shows it; set does so only once
 * the reply has echoed its request.
 */
#include "cli/commands.h"

#include "cli/console.h"
#include "cli/request_outcome.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "modbus/parameter_map.h"

int runGet(const Session &s)
{
    const Invocation &inv = s.invocation;
    // Function 3 from register 4 + row: the parameters follow the four measurement registers.
    const RequestFrame request = ParameterReadRequest(std::uint8_t(inv.station), 0x03, parameterRegisterLow(inv.row));
    const Exchange e = s.master.exchange(request, inv.timeoutMs, inv.retries);
    if (e.outcome != Exchange::Outcome::Answer)
        return reportFailure(e, stationName(inv.station), inv.timeoutMs);
    // The request starts at the row's own register, so the value is at index 0 whichever row was
    // asked for.
    const QString value = QString::fromStdString(parameterText(inv.row, replyRegister(e.reply, 0)));
    return printOut(value) ? ExitDone : reportOutputFailure();
}

int runSet(const Session &s)
{
    const Invocation &inv = s.invocation;
    const RequestFrame request = ParameterWriteRequest(std::uint8_t(inv.station), std::uint8_t(inv.row), inv.registerValue);
    const Exchange e = s.master.exchange(request, inv.timeoutMs, inv.retries);
    if (e.outcome != Exchange::Outcome::Answer)
        return reportFailure(e, stationName(inv.station), inv.timeoutMs);
    if (!echoMatches(request, e.reply))
        return ExitBadReply;
    // Shows the value that was sent and echoed; the register is not read again.
    const QString value = QString::fromStdString(parameterText(inv.row, inv.registerValue));
    return printOut(value) ? ExitDone : reportOutputFailure();
}
