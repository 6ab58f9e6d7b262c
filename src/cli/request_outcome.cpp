/*
 * Turns the outcome of an exchange into the message and exit code a command reports, and reads or
 * checks the bytes of an answer. reportFailure takes both from the same exchange, so they agree;
 * echoMatches prints what echoDifference finds and makes its verdict of it.
 */
#include "cli/request_outcome.h"

#include "cli/console.h"
#include "cli/exit_codes.h"
#include "modbus/frame_view.h"
#include "serial/frame_text.h"

QString failureReason(const Exchange &exchange, const QString &who, int timeoutMs)
{
    switch (exchange.outcome) {
    case Exchange::Outcome::Answer:
        return {};
    case Exchange::Outcome::NoReply:
        // A negative foreignStation means no other station's frame was seen, and the last part
        // stays empty.
        return QStringLiteral("no reply from %1 within %2 ms (%3 %4)%5")
            .arg(who).arg(timeoutMs).arg(exchange.attempts)
            .arg(exchange.attempts == 1 ? QStringLiteral("try") : QStringLiteral("tries"))
            .arg(exchange.foreignStation < 0 ? QString()
                                             : QStringLiteral("; a frame of station %1 came instead").arg(exchange.foreignStation));
    case Exchange::Outcome::Exception:
        return who + QStringLiteral(" answers with ") + exceptionText(exchange.exceptionCode);
    // The cast matters where char is signed: station 200 arrives as byte 0xC8, which would compare
    // as -56.
    case Exchange::Outcome::Malformed: {
        // Bytes that begin with the station's own address and make no reply are most often two
        // sensors answering at once.
        const bool ownAddress = !exchange.reply.isEmpty() && std::uint8_t(exchange.reply.at(0)) == exchange.station;
        // With lateFrom at 0 or above, another station's late reply is known to be involved, so
        // the guess at a shared address is left out.
        return QStringLiteral("malformed reply from %1: %2%3")
            .arg(who, exchange.problem,
                 ownAddress && exchange.lateFrom < 0
                     ? QStringLiteral("; garbled: two sensors at this address (their replies collide), or noise on the line?")
                     : QString());
    }
    case Exchange::Outcome::LineLost:
        return QStringLiteral("the port went away");
    }
    return {};
}

int reportFailure(const Exchange &exchange, const QString &who, int timeoutMs)
{
    printErr(QStringLiteral("kv4730-cli: ") + failureReason(exchange, who, timeoutMs));
    return exitCodeOf(exchange);
}

int exitCodeOf(const Exchange &exchange)
{
    switch (exchange.outcome) {
    case Exchange::Outcome::Answer:
        return ExitDone;
    case Exchange::Outcome::NoReply:
        return ExitNoReply;
    case Exchange::Outcome::LineLost:
        return ExitPort;
    // Exception and Malformed end here: bytes came back, but no usable answer.
    default:
        return ExitBadReply;
    }
}

// A register the frame does not hold reads as 0, just like one that holds 0, so check the reply
// first.
std::uint16_t replyRegister(const QByteArray &reply, int i)
{
    return FrameView(reply).registerAt(std::size_t(i)).value_or(0);
}

QString stationName(int station)
{
    return QStringLiteral("station %1").arg(station);
}

QString echoDifference(const RequestFrame &request, const QByteArray &reply)
{
    const QByteArray sent = frameBytes(request);
    if (reply == sent)
        return {};
    return QStringLiteral("the echo differs from the write: sent%1, received%2").arg(ReceivedText(sent), ReceivedText(reply));
}

bool echoMatches(const RequestFrame &request, const QByteArray &reply)
{
    const QString difference = echoDifference(request, reply);
    if (!difference.isEmpty())
        printErr(QStringLiteral("kv4730-cli: ") + difference);
    return difference.isEmpty();
}
