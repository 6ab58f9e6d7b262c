/*
 * Gathers a reply burst by burst and has checkReply judge all the bytes so far after each one,
 * while settle empties the line between exchanges. Both read through readFor, which notes when
 * bytes last came; settle counts its silence from there.
 */
#include "cli/reply_reader.h"

#include "cli/frame_trace.h"
#include "serial/serial_line.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <limits>

// Half the minimum leaves settle room to subtract the elapsed time without overflow.
ReplyReader::ReplyReader(SerialLine &line, const FrameTrace &log)
    : m_line(line)
    , m_log(log)
    // Whatever the line held before it was opened is as old as the line.
    , m_lastByteNs(std::numeric_limits<qint64>::min() / 2)
{
    m_clock.start();
}

QByteArray ReplyReader::readFor(qint64 ns)
{
    // settle asks for a negative wait once the line has been quiet long enough; it becomes zero.
    QByteArray bytes = m_line.read(QDeadlineTimer(std::chrono::nanoseconds(std::max<qint64>(ns, 0)), Qt::PreciseTimer));
    if (!bytes.isEmpty())
        m_lastByteNs = m_clock.nsecsElapsed();
    return bytes;
}

ReplyReader::Reply ReplyReader::read(const RequestFrame &request, qint64 firstByteNs, qint64 byteTimeoutNs)
{
    Reply reply;
    for (QByteArray more = readFor(firstByteNs); !more.isEmpty(); more = readFor(byteTimeoutNs)) {
        reply.bytes += more;
        reply.check = checkReply(request, reply.bytes, false);
        if (reply.check.verdict != ReplyCheck::Verdict::Incomplete)
            break;
    }
    // An empty read can mean a time-out or a lost line, so this is asked before the bytes are
    // judged.
    if (m_line.isLost()) {
        reply.lineLost = true;
        reply.check = {};
        return reply;
    }
    if (reply.bytes.isEmpty())
        return reply;
    // The pause outlasted its time-out: the bytes are judged as a finished frame.
    if (reply.check.verdict == ReplyCheck::Verdict::Incomplete)
        reply.check = checkReply(request, reply.bytes, true);
    const bool exception = reply.check.verdict == ReplyCheck::Verdict::Exception;
    m_log.received(reply.bytes, exception ? exceptionText(reply.check.exceptionCode) : reply.check.problem);
    return reply;
}

void ReplyReader::settle(qint64 quietNs, qint64 limitNs)
{
    const qint64 giveUpNs = m_clock.nsecsElapsed() + limitNs;
    for (;;) {
        // Even a line quiet long enough is read once: what it holds is not the coming reply.
        const QByteArray late = readFor(m_lastByteNs + quietNs - m_clock.nsecsElapsed());
        if (late.isEmpty())
            return;
        m_log.dropped(late);
        // Checked only after a drop, so the last wait may overrun the limit.
        if (m_clock.nsecsElapsed() > giveUpNs)
            return;
    }
}
