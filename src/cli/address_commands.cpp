#include "cli/commands.h"

#include "cli/console.h"
#include "cli/request_outcome.h"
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
    if (e.garbled)
        printErr(QStringLiteral("kv4730-cli: the reply to the address read was garbled: more than one sensor is on "
                                "the line most likely, and their replies collide; leave one sensor on the line"));
    // Function 0x25 is the sensor's own: a Modbus TCP gateway that forwards only the standard
    // functions answers it with ILLEGAL FUNCTION, or drops it, in the sensor's stead.
    if (e.outcome == Exchange::Outcome::Exception && e.exceptionCode == 0x01)
        printErr(QStringLiteral("kv4730-cli: the address read (function 0x25, this sensor's own) was refused; a Modbus TCP "
                                "gateway forwards only the standard functions: read the address over a serial line or a "
                                "serial device server (tcp://, rfc2217://)"));
    if (e.outcome != Exchange::Outcome::Answer)
        return reportFailure(e, QStringLiteral("the address read"), inv.timeoutMs);
    // Sensors answer after turnarounds of their own: a second one's reply may follow the
    // first whole, without colliding.
    if (const qint64 more = s.master.listen(LateReplyWindowMs); more > 0) {
        printErr(QStringLiteral("kv4730-cli: %1 more bytes came after the reply to the address read: more than one sensor "
                                "is on the line most likely, each answering in its own time; leave one sensor on the line")
                     .arg(more));
        return ExitBadReply;
    }
    // The reply is FA 25 02 <address> 00 and its CRC.
    return printOut(QString::number(std::uint8_t(e.reply.at(3)))) ? ExitDone : reportOutputFailure();
}

int runSetAddress(const Session &s)
{
    const Invocation &inv = s.invocation;
    // Before anything is written: the new address must be free, and the old one must be one
    // sensor's. Two sensors at one address answer together, and a write would move both.
    if (inv.newAddress != inv.oldAddress) {
        const Exchange atNew = s.master.exchange(luxQuery(inv.newAddress), inv.timeoutMs, inv.retries);
        if (atNew.outcome == Exchange::Outcome::LineLost)
            return reportFailure(atNew, stationName(inv.newAddress), inv.timeoutMs);
        if (atNew.outcome != Exchange::Outcome::NoReply || atNew.garbled) {
            printErr(QStringLiteral("kv4730-cli: set-address refused: %1 already %2; nothing was written")
                         .arg(stationName(inv.newAddress),
                              atNew.garbled ? QStringLiteral("gives garbled bytes (one or more sensors have that address)")
                                            : QStringLiteral("answers (another sensor has that address)")));
            return ExitRefused;
        }
    }
    const Exchange atOld = s.master.exchange(luxQuery(inv.oldAddress), inv.timeoutMs, inv.retries);
    if (atOld.garbled) {
        printErr(QStringLiteral("kv4730-cli: set-address refused: %1 gives garbled bytes (%2): more than one sensor "
                                "has that address most likely, and the change would move them all; nothing was written")
                     .arg(stationName(inv.oldAddress), atOld.problem.isEmpty() ? QStringLiteral("no reply after them") : atOld.problem));
        return ExitRefused;
    }
    if (atOld.outcome != Exchange::Outcome::Answer && atOld.outcome != Exchange::Outcome::Exception)
        return reportFailure(atOld, stationName(inv.oldAddress), inv.timeoutMs);
    if (inv.newAddress != inv.oldAddress) {
        // A sensor at NEW slower than the time-out answers while OLD is asked, or after it:
        // the address is taken all the same. A second sensor at OLD may answer after the
        // first, whole: the write would move both.
        const qint64 more = s.master.listen(LateReplyWindowMs);
        for (const LateReply &late : s.master.takeLateReplies())
            if (late.station == inv.newAddress) {
                printErr(QStringLiteral("kv4730-cli: set-address refused: %1 answers, %2 ms after its request (later than "
                                        "--timeout: another sensor has that address); nothing was written")
                             .arg(stationName(inv.newAddress)).arg(double(late.turnaroundNs) / 1e6, 0, 'f', 1));
                return ExitRefused;
            }
        if (more > 0) {
            printErr(QStringLiteral("kv4730-cli: set-address refused: %1 bytes came after the reply of %2: a second sensor "
                                    "at %3 or %4 answering later than the first, or a reply later than --timeout; "
                                    "nothing was written")
                         .arg(more).arg(stationName(inv.oldAddress)).arg(inv.oldAddress).arg(inv.newAddress));
            return ExitRefused;
        }
    }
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
