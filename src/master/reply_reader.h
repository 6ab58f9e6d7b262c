#pragma once

#include "master/reply_check.h"
#include "modbus/request_frame.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

class FrameTrace;
class LineLink;

// Reads one reply off a line that may hand it over in bursts: a USB adapter passes on what it
// holds at the ticks of its latency timer (16 ms by default), so a pause within a reply says
// nothing about its end. The first bytes announce the reply's length; the reply is read until
// that length is in, or until no byte comes within the inter-byte time-out. A pause is never
// taken for the end of a reply; the 3.5 characters of silence are the master's to keep before
// it sends.
class ReplyReader
{
public:
    ReplyReader(LineLink &line, const FrameTrace &log);

    struct Reply
    {
        QByteArray bytes;     // empty: nothing came before the first byte's deadline
        ReplyCheck check;     // Incomplete when nothing came, or the line went away
        bool lineLost = false;
        qint64 endNs = 0;     // when its last byte was read, on clockNs()
        // Whole frames of other stations that came before it (a late reply to an earlier
        // request, an unasked frame), dropped: the reply was awaited past them.
        std::vector<QByteArray> foreign;
    };

    // A reply comes after any frame already on its way; one that does not come by then is
    // given up: a line that carries nothing but frames of other stations has no reply.
    static constexpr int MaxForeignFrames = 4;

    // firstByteNs: how long the reply may take to begin, from now; afterForeignNs: how long,
    // from the end of another station's frame that came first; byteTimeoutNs: how long each
    // pause within it may last.
    // givenUp: stations whose last request was given up; a frame that begins with one of them
    // and fails its CRC is that station's late reply, garbled, and is let go as well.
    Reply read(const RequestFrame &request, qint64 firstByteNs, qint64 afterForeignNs, qint64 byteTimeoutNs,
               const std::vector<int> &givenUp = {});

    // Lets the line fall quiet for quietNs after its last byte, dropping (and tracing) what
    // still arrives: the rest of a reply that was given up, a late reply, an unasked frame.
    // Gives up after limitNs, so that a line that never falls quiet still gets its request.
    // What it dropped.
    QByteArray settle(qint64 quietNs, qint64 limitNs);

    // The line's quiet is counted from now on, as if a byte had just come.
    void quietFromNow() { m_lastByteNs = std::max(m_lastByteNs, m_clock.nsecsElapsed()); }
    qint64 clockNs() const { return m_clock.nsecsElapsed(); }

private:
    QByteArray readFor(qint64 ns);

    LineLink &m_line;
    const FrameTrace &m_log;
    QElapsedTimer m_clock;
    qint64 m_lastByteNs;
};
