/*
 * Reads one station's registers from register 0 in a single request and prints them, turning a
 * failed exchange or failed output into an exit code.
 */
#include "cli/commands.h"

#include "cli/console.h"
#include "cli/request_outcome.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "cli/lux_query.h"

#include <algorithm>

int runRead(const Session &s)
{
    const Invocation &inv = s.invocation;
    // A count of 0 still asks for one register; its value is then printed bare, while a count of 1
    // prints "0 value".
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
