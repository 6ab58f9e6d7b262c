/*
 * Carries a request and its reply over the serial line. exchange() repeats attempt() within the
 * retry count; attempt() waits for silence, writes the frame, reads the reply and sorts it into an
 * outcome. The silence to wait for is kept in m_quietNs between attempts, so a malformed reply
 * lengthens the wait before the next request, even when that belongs to another exchange.
 */
#include "cli/modbus_master.h"

#include "cli/frame_trace.h"
#include "modbus/line_timing.h"
#include "serial/frame_text.h"
#include "serial/serial_line.h"

#include <algorithm>

ModbusMaster::ModbusMaster(SerialLine &line, qint32 baudRate, const FrameTrace &log, int byteTimeoutMs)
    : m_line(line)
    , m_log(log)
    , m_reader(line, log)
    , m_baudRate(baudRate)
    , m_silenceNs(frameSilenceNs(baudRate))
    , m_byteTimeoutNs(qint64(byteTimeoutMs) * 1'000'000)
    , m_quietNs(m_silenceNs)
{
}

Exchange ModbusMaster::exchange(const RequestFrame &request, int timeoutMs, int retries)
{
    Exchange result;
    // The first try is not a retry: retries of 2 allow three attempts, and attempts then reads 3.
    for (int attemptNo = 0; attemptNo <= retries; ++attemptNo) {
        result = attempt(request, timeoutMs);
        result.attempts = attemptNo + 1;
        if (result.outcome != Exchange::Outcome::NoReply && result.outcome != Exchange::Outcome::Malformed)
            break;
    }
    return result;
}

Exchange ModbusMaster::attempt(const RequestFrame &request, int timeoutMs)
{
    Exchange result;
    m_reader.settle(m_quietNs, qint64(timeoutMs) * 1'000'000 + m_quietNs);
    // The longer wait is owed once. It is reset before the write, so the early returns below leave
    // the normal silence for the next request.
    m_quietNs = m_silenceNs;
    m_log.sent(request);
    const QByteArray frame = frameBytes(request);
    if (!m_line.write(frame)) {
        result.outcome = Exchange::Outcome::LineLost;
        return result;
    }

    // The write returns once the driver holds the bytes; the time-out runs from the end of
    // the request on the wire, as a reply cannot begin before it.
    const qint64 firstByteNs = wireNs(m_baudRate, int(frame.size())) + qint64(timeoutMs) * 1'000'000;
    const ReplyReader::Reply reply = m_reader.read(request, firstByteNs, m_byteTimeoutNs);
    result.reply = reply.bytes;
    if (reply.lineLost) {
        result.outcome = Exchange::Outcome::LineLost;
        return result;
    }
    if (reply.bytes.isEmpty()) {
        m_log.event(QStringLiteral("no reply within %1 ms").arg(timeoutMs));
        // The outcome is still its initial NoReply, which exchange() tries again.
        return result;
    }
    // The check leaves the code 0 and the problem empty where they do not apply.
    result.exceptionCode = reply.check.exceptionCode;
    result.problem = reply.check.problem;
    switch (reply.check.verdict) {
    case ReplyCheck::Verdict::Answer:
        result.outcome = Exchange::Outcome::Answer;
        break;
    case ReplyCheck::Verdict::Exception:
        result.outcome = Exchange::Outcome::Exception;
        break;
    default:
        result.outcome = Exchange::Outcome::Malformed;
        m_quietNs = std::max(m_silenceNs, m_byteTimeoutNs);
        break;
    }
    return result;
}
