#pragma once

#include "cli/reply_check.h"
#include "modbus/request_frame.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

class FrameTrace;
class SerialLine;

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
// meanwhile is discarded), so that the sensor sees the request as a frame of its own; a reply
// ends when its length is complete or at 3.5 characters of silence.
class ModbusMaster
{
public:
    ModbusMaster(SerialLine &line, qint32 baudRate, const FrameTrace &log);

    // Sends the request and waits up to timeoutMs, from the end of the request on the wire,
    // for the first byte of its reply; tries
    // again up to `retries` more times when no reply or a malformed one comes. An exception
    // reply is an answer of the sensor and is not repeated.
    Exchange exchange(const RequestFrame &request, int timeoutMs, int retries);

private:
    Exchange attempt(const RequestFrame &request, int timeoutMs);
    void awaitSilence(qint64 limitNs);
    void noteArrival() { m_lastByteNs = m_clock.nsecsElapsed(); }

    SerialLine &m_line;
    const FrameTrace &m_log;
    qint32 m_baudRate;
    qint64 m_silenceNs;
    QElapsedTimer m_clock;
    qint64 m_lastByteNs;
};
