#include "master/reply_check.h"

#include "modbus/crc16.h"
#include "modbus/frame_view.h"
#include "serial/frame_text.h"

namespace {

constexpr std::uint8_t ExceptionFlag = 0x80;
// No RTU frame is longer: a line that sends more without a pause is not sending a reply.
constexpr int MaxFrameBytes = 256;

std::uint8_t at(const QByteArray &bytes, int i)
{
    return static_cast<std::uint8_t>(bytes.at(i));
}

bool readsRegisters(const RequestFrame &request)
{
    return request[1] == 0x03 || request[1] == 0x04;
}

// The length of the whole reply, as far as the bytes so far tell it; 0 while unknown.
int expectedLength(const RequestFrame &request, const QByteArray &received)
{
    // The second byte tells a reply from an exception reply.
    const FrameView reply(received);
    if (reply.size() < 2)
        return 0;
    if (reply.function() == (request[1] | ExceptionFlag))
        return int(*reply.length());
    // The request says how long its answer is before the reply's byte count is in; a count
    // that differs is a wrong start.
    return int(answerLength(request));
}

ReplyCheck malformed(QString problem)
{
    return {ReplyCheck::Verdict::Malformed, 0, std::move(problem)};
}

QString bytesText(int count)
{
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

// What makes the first bytes something other than the start of this request's reply; empty
// while they can still begin it.
QString wrongStart(const RequestFrame &request, const QByteArray &received)
{
    const qsizetype size = received.size();
    if (size >= 1 && at(received, 0) != request[0])
        return QStringLiteral("reply from station %1, not %2").arg(at(received, 0)).arg(request[0]);
    if (size < 2)
        return {};
    const std::uint8_t function = at(received, 1);
    if (function != request[1] && function != (request[1] | ExceptionFlag))
        return QStringLiteral("function %1 in reply to function %2").arg(FormatHex(function), FormatHex(request[1]));
    if (function == request[1] && readsRegisters(request) && size >= 3 && at(received, 2) != 2 * registersAsked(request))
        return QStringLiteral("%1 data bytes for %2 registers").arg(at(received, 2)).arg(registersAsked(request));
    return {};
}

// The standard's names of the exception codes ("ILLEGAL DATA ADDRESS"); other codes have none.
QString exceptionName(int code)
{
    switch (code) {
    case 0x01:
        return QStringLiteral("ILLEGAL FUNCTION");
    case 0x02:
        return QStringLiteral("ILLEGAL DATA ADDRESS");
    case 0x03:
        return QStringLiteral("ILLEGAL DATA VALUE");
    case 0x04:
        return QStringLiteral("SERVER DEVICE FAILURE");
    default:
        return {};
    }
}

} // namespace

ReplyCheck checkReply(const RequestFrame &request, const QByteArray &received, bool timedOut)
{
    const int size = int(received.size());
    if (size > MaxFrameBytes)
        return malformed(QStringLiteral("more than %1 bytes without a pause").arg(MaxFrameBytes));
    if (const QString wrong = wrongStart(request, received); !wrong.isEmpty())
        return malformed(wrong);
    const int expected = expectedLength(request, received);
    if ((expected == 0 || size < expected) && !timedOut)
        return {};
    if (expected != 0 && size != expected)
        return malformed(QStringLiteral("%1 where the reply has %2").arg(bytesText(size)).arg(expected));
    if (size < 4)
        return malformed(QStringLiteral("%1, shorter than any reply").arg(bytesText(size)));
    if (!crcHolds(FrameView(received).bytes())) {
        ReplyCheck check = malformed(QStringLiteral("CRC error"));
        check.crcError = true;
        return check;
    }
    if (at(received, 1) != request[1])
        return {ReplyCheck::Verdict::Exception, at(received, 2), {}};
    return {ReplyCheck::Verdict::Answer, 0, {}};
}

ForeignFrame foreignFrame(const QByteArray &bytes)
{
    using State = ForeignFrame::State;
    const FrameView frame(bytes);
    if (frame.size() < 2)
        return {};
    if (!frame.mayBeReply())
        return {State::NotAFrame, 0};
    if (!frame.whole())
        return {};
    return {frame.crcHolds() ? State::Whole : State::BadCrc, int(*frame.length())};
}

QString exceptionText(int code)
{
    const QString name = exceptionName(code);
    return QStringLiteral("exception ") + FormatHex(std::uint8_t(code)) + (name.isEmpty() ? QString() : u' ' + name);
}
