#pragma once

#include "cli/reply_reader.h"
#include "modbus/request_frame.h"

#include <QByteArray>
#include <QString>

class FrameTrace;
class SerialLine;

// How long a pause within a reply may last before the reply is given up, as libmodbus's byte
// time-out: long enough for any adapter's latency timer.
inline constexpr int DefaultByteTimeoutMs = 500;

struct Exchange
{
    enum class Outcome { Answer, NoReply, Exception, Malformed, LineLost };
    Outcome outcome = Outcome::NoReply;
    QByteArray reply;     // the last frame received, checked when outcome is Answer
    int exceptionCode = 0;
    QString problem;      // Malformed: what was wrong with the last reply
    int attempts = 0;
};

// The Modbus RTU master: one request at a time on an open line, each waited for in place.
// Before a request goes out the line must have been silent for 3.5 characters (what came
// meanwhile is dropped), so that the sensor sees the request as a frame of its own. After a
// reply that was not read to its end (a byte that cannot begin it, a bad CRC, bytes beyond
// it) the rest may still be on its way: the next request waits until the line has been quiet
// for the inter-byte time-out.
class ModbusMaster
{
public:
    ModbusMaster(SerialLine &line, qint32 baudRate, const FrameTrace &log, int byteTimeoutMs = DefaultByteTimeoutMs);

    // Sends the request and waits up to timeoutMs, from the end of the request on the wire,
    // for the first byte of its reply, and then for the rest of it; tries again up to
    // `retries` more times when no reply or a malformed one comes. An exception reply is an
    // answer of the sensor and is not repeated.
    Exchange exchange(const RequestFrame &request, int timeoutMs, int retries);

private:
    Exchange attempt(const RequestFrame &request, int timeoutMs);

    SerialLine &m_line;
    const FrameTrace &m_log;
    ReplyReader m_reader;
    qint32 m_baudRate;
    qint64 m_silenceNs;
    qint64 m_byteTimeoutNs;
    qint64 m_quietNs; // what the line needs before the next request
};
