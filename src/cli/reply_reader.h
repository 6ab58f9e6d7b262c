#pragma once

#include "cli/reply_check.h"
#include "modbus/request_frame.h"

#include <QByteArray>
#include <QElapsedTimer>

class FrameTrace;
class SerialLine;

// Reads one reply off a line that may hand it over in bursts: a USB adapter passes on what it
// holds at the ticks of its latency timer (16 ms by default), so a pause within a reply says
// nothing about its end. The first bytes announce the reply's length; the reply is read until
// that length is in, or until no byte comes within the inter-byte time-out. A pause is never
// taken for the end of a reply; the 3.5 characters of silence are the master's to keep before
// it sends.
class ReplyReader
{
public:
    ReplyReader(SerialLine &line, const FrameTrace &log);

    struct Reply
    {
        QByteArray bytes;     // empty: nothing came before the first byte's deadline
        ReplyCheck check;     // Incomplete when nothing came, or the line went away
        bool lineLost = false;
    };

    // firstByteNs: how long the reply may take to begin, from now; byteTimeoutNs: how long
    // each pause within it may last.
    Reply read(const RequestFrame &request, qint64 firstByteNs, qint64 byteTimeoutNs);

    // Lets the line fall quiet for quietNs after its last byte, dropping (and tracing) what
    // still arrives: the rest of a reply that was given up, a late reply, an unasked frame.
    // Gives up after limitNs, so that a line that never falls quiet still gets its request.
    void settle(qint64 quietNs, qint64 limitNs);

private:
    QByteArray readFor(qint64 ns);

    SerialLine &m_line;
    const FrameTrace &m_log;
    QElapsedTimer m_clock;
    qint64 m_lastByteNs;
};
