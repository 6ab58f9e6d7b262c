#pragma once

#include "master/reply_check.h"
#include "modbus/request_frame.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

class FrameTrace;
class LineLink;

// Whether the adapter hands the master back its own request before the reply (a two-wire RS-485
// adapter whose receiver stays on while it sends): Auto recognises it where it can be told from
// a reply, On takes a copy of the request at the head for the echo always, Off never.
enum class LocalEcho { Auto, On, Off };

// When each piece of what was read came, by the offset it starts at: the first byte of a frame
// within them is dated by the read that brought it.
class Arrivals
{
public:
    void add(qsizetype offset, qint64 ns) { m_pieces.push_back({offset, ns}); }
    qint64 at(qsizetype offset) const;
    // The first n bytes were taken away.
    void dropFront(qsizetype n);

private:
    std::vector<std::pair<qsizetype, qint64>> m_pieces;
};

// Bytes read while no reply was awaited, with when they came.
struct Received
{
    QByteArray bytes;
    Arrivals arrivals;
};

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
        qint64 firstNs = 0;   // when its first byte was read, on clockNs()
        qint64 endNs = 0;     // when its last byte was read, on clockNs()
        // Whole frames of other stations that came before it (a late reply to an earlier
        // request, an unasked frame), dropped: the reply was awaited past them; and when the
        // first byte of each came.
        std::vector<QByteArray> foreign;
        std::vector<qint64> foreignFirstNs;
        bool echo = false;    // the request's own copy came first, and was skipped
    };


    // A reply comes after any frame already on its way; one that does not come by then is
    // given up: a line that carries nothing but frames of other stations has no reply.
    static constexpr int MaxForeignFrames = 4;

    // firstByteNs: how long the reply may take to begin, from now; afterForeignNs: how long,
    // from the end of another station's frame that came first; byteTimeoutNs: how long each
    // pause within it may last.
    // givenUp: stations whose last request was given up; a frame that begins with one of them
    // and fails its CRC is that station's late reply, garbled, and is let go as well.
    // echo: whether a copy of the request at the head is skipped as the adapter's echo.
    Reply read(const RequestFrame &request, qint64 firstByteNs, qint64 afterForeignNs, qint64 byteTimeoutNs,
               const std::vector<int> &givenUp, LocalEcho echo);

    // Lets the line fall quiet for quietNs after its last byte, dropping (and tracing) what
    // still arrives: the rest of a reply that was given up, a late reply, an unasked frame.
    // Gives up after limitNs, so that a line that never falls quiet still gets its request.
    // What it dropped.
    Received settle(qint64 quietNs, qint64 limitNs);

    // The line's quiet is counted from now on, as if a byte had just come.
    void quietFromNow() { m_lastByteNs = std::max(m_lastByteNs, m_clock.nsecsElapsed()); }
    qint64 clockNs() const { return m_clock.nsecsElapsed(); }

private:
    QByteArray readFor(qint64 ns);
    // Whether a copy of the request at the head of what was read is the adapter's echo.
    // moreBehind: bytes came with it.
    bool isEcho(const RequestFrame &request, LocalEcho echo, bool moreBehind) const;

    LineLink &m_line;
    const FrameTrace &m_log;
    QElapsedTimer m_clock;
    qint64 m_lastByteNs;
    // Whether this line's adapter has shown that it echoes.
    enum class EchoState { Unknown, Present };
    EchoState m_echo = EchoState::Unknown;
};
