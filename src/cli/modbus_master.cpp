#include "cli/modbus_master.h"

#include "cli/frame_trace.h"
#include "modbus/line_timing.h"
#include "serial/frame_text.h"
#include "serial/serial_line.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>

ModbusMaster::ModbusMaster(SerialLine &line, qint32 baudRate, const FrameTrace &log)
    : m_line(line)
    , m_log(log)
    , m_baudRate(baudRate)
    , m_silenceNs(frameSilenceNs(baudRate))
{
    m_clock.start();
    // Whatever the line held before we opened it is as old as the line.
    m_lastByteNs = -m_silenceNs;
}

Exchange ModbusMaster::exchange(const RequestFrame &request, int timeoutMs, int retries)
{
    Exchange result;
    for (int attemptNo = 0; attemptNo <= retries; ++attemptNo) {
        result = attempt(request, timeoutMs);
        result.attempts = attemptNo + 1;
        if (result.outcome != Exchange::Outcome::NoReply && result.outcome != Exchange::Outcome::Malformed)
            break;
    }
    return result;
}

void ModbusMaster::awaitSilence(qint64 limitNs)
{
    const qint64 giveUpNs = m_clock.nsecsElapsed() + limitNs;
    for (;;) {
        const qint64 waitNs = std::max<qint64>(m_lastByteNs + m_silenceNs - m_clock.nsecsElapsed(), 0);
        const QByteArray stale = m_line.read(QDeadlineTimer(std::chrono::nanoseconds(waitNs), Qt::PreciseTimer));
        if (stale.isEmpty())
            return;
        noteArrival();
        m_log.received(stale, QStringLiteral("not awaited, discarded"));
        // A line that never falls silent still gets its request, which then fails as it will.
        if (m_clock.nsecsElapsed() > giveUpNs)
            return;
    }
}

Exchange ModbusMaster::attempt(const RequestFrame &request, int timeoutMs)
{
    Exchange result;
    awaitSilence(qint64(timeoutMs) * 1'000'000);
    m_log.sent(request);
    const QByteArray frame = frameBytes(request);
    if (!m_line.write(frame)) {
        result.outcome = Exchange::Outcome::LineLost;
        return result;
    }

    // The write returns once the driver holds the bytes; the time-out runs from the end of
    // the request on the wire, as a reply cannot begin before it.
    const qint64 waitNs = wireNs(m_baudRate, int(frame.size())) + qint64(timeoutMs) * 1'000'000;
    QByteArray received = m_line.read(QDeadlineTimer(std::chrono::nanoseconds(waitNs), Qt::PreciseTimer));
    if (received.isEmpty()) {
        if (m_line.isLost()) {
            result.outcome = Exchange::Outcome::LineLost;
            return result;
        }
        m_log.event(QStringLiteral("no reply within %1 ms").arg(timeoutMs));
        return result;
    }
    noteArrival();

    ReplyCheck check = checkReply(request, received, false);
    while (check.verdict == ReplyCheck::Verdict::Incomplete) {
        const QByteArray more = m_line.read(QDeadlineTimer(std::chrono::nanoseconds(m_silenceNs), Qt::PreciseTimer));
        if (!more.isEmpty()) {
            noteArrival();
            received += more;
        }
        check = checkReply(request, received, more.isEmpty());
    }
    result.reply = received;
    if (m_line.isLost()) {
        result.outcome = Exchange::Outcome::LineLost;
        return result;
    }
    // The check leaves the code 0 and the problem empty where they do not apply.
    result.exceptionCode = check.exceptionCode;
    result.problem = check.problem;
    const bool exception = check.verdict == ReplyCheck::Verdict::Exception;
    result.outcome = check.verdict == ReplyCheck::Verdict::Answer ? Exchange::Outcome::Answer
                     : exception                                  ? Exchange::Outcome::Exception
                                                                  : Exchange::Outcome::Malformed;
    m_log.received(received, exception ? exceptionText(check.exceptionCode) : check.problem);
    return result;
}
