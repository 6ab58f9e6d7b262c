#include "master/reply_reader.h"

#include "master/frame_trace.h"
#include "serial/frame_text.h"
#include "serial/line_link.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <limits>

qint64 Arrivals::at(qsizetype offset) const
{
    qint64 ns = m_pieces.empty() ? 0 : m_pieces.front().second;
    for (const auto &[start, when] : m_pieces)
        if (start <= offset)
            ns = when;
    return ns;
}

void Arrivals::dropFront(qsizetype n)
{
    for (auto &piece : m_pieces)
        piece.first = std::max<qsizetype>(piece.first - n, 0);
    // Of pieces that now all start at 0, the last holds the new head.
    while (m_pieces.size() > 1 && m_pieces[1].first == 0)
        m_pieces.erase(m_pieces.begin());
}

ReplyReader::ReplyReader(LineLink &line, const FrameTrace &log)
    : m_line(line)
    , m_log(log)
    // Whatever the line held before it was opened is as old as the line.
    , m_lastByteNs(std::numeric_limits<qint64>::min() / 2)
{
    m_clock.start();
}

QByteArray ReplyReader::readFor(qint64 ns)
{
    QByteArray bytes = m_line.read(QDeadlineTimer(std::chrono::nanoseconds(std::max<qint64>(ns, 0)), Qt::PreciseTimer));
    if (!bytes.isEmpty())
        m_lastByteNs = m_clock.nsecsElapsed();
    return bytes;
}

bool ReplyReader::isEcho(const RequestFrame &request, LocalEcho echo, bool moreBehind) const
{
    if (echo == LocalEcho::On || m_echo == EchoState::Present)
        return true;
    // A read's reply never equals its request, so its copy is the adapter's; nor does a sensor
    // send two frames for one request. A write's reply is the write itself, and a line without
    // timing of its own (a pseudo-terminal, a network link) hands it over as soon as it comes:
    // a copy alone is the reply until a read has shown that this adapter echoes.
    return moreBehind || checkReply(request, frameBytes(request), true).verdict == ReplyCheck::Verdict::Malformed;
}

ReplyReader::Reply ReplyReader::read(const RequestFrame &request, qint64 firstByteNs, qint64 afterForeignNs,
                                     qint64 byteTimeoutNs, const std::vector<int> &givenUp, LocalEcho echo)
{
    Reply reply;
    Arrivals arrivals;
    qint64 firstByteDue = m_clock.nsecsElapsed() + firstByteNs;
    const QByteArray ownCopy = echo == LocalEcho::Off ? QByteArray() : frameBytes(request);
    bool echoLooked = ownCopy.isEmpty();
    for (;;) {
        const qint64 waitNs = reply.bytes.isEmpty() ? firstByteDue - m_clock.nsecsElapsed() : byteTimeoutNs;
        const QByteArray more = readFor(waitNs);
        if (more.isEmpty())
            break;
        arrivals.add(reply.bytes.size(), m_lastByteNs);
        reply.bytes += more;
        if (!echoLooked) {
            // The request's own copy comes, if at all, ahead of everything else.
            if (reply.bytes.size() < ownCopy.size() && ownCopy.startsWith(reply.bytes))
                continue;
            echoLooked = true;
            if (reply.bytes.startsWith(ownCopy) && isEcho(request, echo, reply.bytes.size() > ownCopy.size())) {
                m_echo = EchoState::Present;
                reply.echo = true;
                m_log.event(QStringLiteral("local echo of the request skipped"));
                reply.bytes.remove(0, ownCopy.size());
                arrivals.dropFront(ownCopy.size());
                if (reply.bytes.isEmpty())
                    continue;
            }
        }
        reply.check = checkReply(request, reply.bytes, false);
        // Another station's whole frame at the head is let go, and the reply awaited after it.
        while (reply.check.verdict == ReplyCheck::Verdict::Malformed && !reply.bytes.isEmpty()) {
            const ForeignFrame foreign = foreignFrame(reply.bytes);
            if (foreign.state == ForeignFrame::State::NeedMore) {
                reply.check = {};
                break;
            }
            if (foreign.state == ForeignFrame::State::BadCrc && reply.check.problem != QLatin1String("CRC error")) {
                reply.check.problem = QStringLiteral("CRC error (%1)").arg(reply.check.problem);
                reply.check.crcError = true;
            }
            // A whole reply to this request with bytes beyond it is this reply, malformed.
            const bool ours = foreign.state == ForeignFrame::State::Whole
                && checkReply(request, reply.bytes.left(foreign.length), true).verdict != ReplyCheck::Verdict::Malformed;
            const int from = std::uint8_t(reply.bytes.at(0));
            const bool lateAndGarbled = foreign.state == ForeignFrame::State::BadCrc && from != request[0]
                && std::find(givenUp.begin(), givenUp.end(), from) != givenUp.end();
            if ((foreign.state != ForeignFrame::State::Whole && !lateAndGarbled) || ours
                || int(reply.foreign.size()) == MaxForeignFrames)
                break;
            reply.foreign.push_back(reply.bytes.left(foreign.length));
            reply.foreignFirstNs.push_back(arrivals.at(0));
            m_log.dropped(reply.foreign.back());
            reply.bytes.remove(0, foreign.length);
            arrivals.dropFront(foreign.length);
            firstByteDue = std::max(firstByteDue, m_lastByteNs + afterForeignNs);
            reply.check = reply.bytes.isEmpty() ? ReplyCheck{} : checkReply(request, reply.bytes, false);
        }
        if (reply.check.verdict != ReplyCheck::Verdict::Incomplete)
            break;
    }
    reply.endNs = m_lastByteNs;
    reply.firstNs = reply.bytes.isEmpty() ? 0 : arrivals.at(0);
    if (m_line.isLost()) {
        reply.lineLost = true;
        reply.check = {};
        return reply;
    }
    if (reply.bytes.isEmpty())
        return reply;
    if (reply.check.verdict == ReplyCheck::Verdict::Incomplete)
        reply.check = checkReply(request, reply.bytes, true);
    const bool exception = reply.check.verdict == ReplyCheck::Verdict::Exception;
    m_log.received(reply.bytes, exception ? exceptionText(reply.check.exceptionCode) : reply.check.problem);
    return reply;
}

Received ReplyReader::settle(qint64 quietNs, qint64 limitNs)
{
    Received dropped;
    const qint64 giveUpNs = m_clock.nsecsElapsed() + limitNs;
    for (;;) {
        // Even a line quiet long enough is read once: what it holds is not the coming reply.
        const QByteArray late = readFor(m_lastByteNs + quietNs - m_clock.nsecsElapsed());
        if (late.isEmpty())
            return dropped;
        m_log.dropped(late);
        dropped.arrivals.add(dropped.bytes.size(), m_lastByteNs);
        dropped.bytes += late;
        if (m_clock.nsecsElapsed() > giveUpNs)
            return dropped;
    }
}
