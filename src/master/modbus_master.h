#pragma once

#include "master/reply_reader.h"
#include "master/bus_health.h"
#include "master/reply_deadline.h"
#include "modbus/request_frame.h"

#include <QByteArray>
#include <QString>

#include <vector>

class FrameTrace;
class LineLink;

// How long a pause within a reply may last before the reply is given up, as libmodbus's byte
// time-out: long enough for any adapter's latency timer.
inline constexpr int DefaultByteTimeoutMs = 500;
// How long a request through a Modbus TCP gateway waits for the gateway's answer when no
// time-out was given: a gateway answers a silent station itself, after its own time-out.
inline constexpr int GatewayWaitMs = 1000;

// How long a scan, or a command that must know every sensor there, listens for late replies
// after its last request: libmodbus's default time-out.
inline constexpr int LateReplyWindowMs = 500;

struct Exchange
{
    enum class Outcome { Answer, NoReply, Exception, Malformed, LineLost };
    Outcome outcome = Outcome::NoReply;
    QByteArray reply;     // the last frame received, checked when outcome is Answer
    int exceptionCode = 0;
    QString problem;      // Malformed: what was wrong with the last reply
    bool crcError = false; // Malformed: the last reply had a frame's length and a bad CRC
    bool garbled = false;  // some attempt brought bytes that were no reply
    int foreignStation = -1; // NoReply: the station of a whole frame that came instead, if any
    int lateFrom = -1;       // Malformed: the bytes began as a late reply of this station, given up before
    int attempts = 0;
    int station = -1;         // the station asked
    qint64 turnaroundNs = -1; // Answer, Exception: from the end of the request to the reply's first byte
};

// A whole reply of a station whose request was given up, come while the line was awaiting
// something else: the station is there, only slower than its request was waited for.
struct LateReply
{
    int station = 0;
    qint64 turnaroundNs = 0; // from the end of its request to the frame's first byte
    QByteArray frame;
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
    // timing: the line's rate, the sensor's turnaround and the adapter's allowance, for the
    // exchanges that wait by the line's own timing.
    ModbusMaster(LineLink &line, const ReplyDeadline &timing, const FrameTrace &log,
                 int byteTimeoutMs = DefaultByteTimeoutMs);

    // Sends the request and waits up to timeoutMs, from the end of the request on the wire,
    // for the first byte of its reply, and then for the rest of it; tries again up to
    // `retries` more times when no reply or a malformed one comes. An exception reply is an
    // answer of the sensor and is not repeated.
    Exchange exchange(const RequestFrame &request, int timeoutMs, int retries);
    // The same, with the first byte awaited only as long as the line's timing says it can
    // take: a station whose first byte is overdue is silent.
    Exchange exchangeByTiming(const RequestFrame &request, int retries);
    // The same, for a station known to take turnaroundNs: its first byte awaited that long
    // after the request's end, and a margin.
    Exchange exchangeAfterTurnaround(const RequestFrame &request, qint64 turnaroundNs, int retries);

    // The late replies that came since last taken, in the order they came.
    std::vector<LateReply> takeLateReplies();
    // Bytes given up that made no whole frame of a station asked: a reply later than any wait
    // remembered, or garbage.
    qint64 untiedLateBytes() const { return m_untiedLateBytes; }
    void setLocalEcho(LocalEcho mode) { m_localEcho = mode; }

    // Every request and what came of it, per station, from now on.
    void countInto(BusHealth *health) { m_health = health; }
    // After the last request, when one was given up: waits for the line to stay quiet for
    // quietMs, so that a late reply to it is counted as dropped before the run is summed up.
    void finish(int quietMs);
    // After a reply: listens until the line has been quiet for quietMs, for the replies of
    // others that answer the same request (the address read) or a late one; the bytes that
    // came, counted as late bytes where their frames say.
    qint64 listen(int quietMs);
    const ReplyDeadline &timing() const { return m_timing; }
    // Lets the line fall quiet at the old rate, then speaks the new one; false when the
    // driver refuses it.
    bool changeRate(qint32 baudRate);

private:
    struct GivenUp
    {
        int station;
        qint64 requestEndNs; // on the reader's clock
    };

    Exchange exchangeWithin(const RequestFrame &request, qint64 firstByteNs, int retries, bool byTiming);
    Exchange attempt(const RequestFrame &request, qint64 firstByteNs, bool byTiming);
    // Dropped bytes belong to the station whose frame they make, else to the station asked last.
    void countDropped(const Received &dropped);
    // A whole frame of this station, its first byte read at firstNs: its late reply when its
    // last request was given up.
    void noteFrame(const QByteArray &frame, qint64 firstNs);
    std::vector<int> givenUpStations() const;

    LineLink &m_line;
    const FrameTrace &m_log;
    ReplyReader m_reader;
    ReplyDeadline m_timing;
    qint64 m_silenceNs;
    qint64 m_byteTimeoutNs;
    qint64 m_quietNs; // what the line needs before the next request
    BusHealth *m_health = nullptr;
    int m_lastStation = -1;
    bool m_unanswered = false; // a request since the last finish() was given up
    // The stations whose last request was given up, the latest last: their replies may still
    // come, as long as a master's usual time-out.
    std::vector<GivenUp> m_givenUp;
    std::vector<LateReply> m_lateReplies;
    qint64 m_untiedLateBytes = 0;
    bool m_lastMalformed = false; // the last reply was read as malformed; its rest may follow
    LocalEcho m_localEcho = LocalEcho::Auto;
    void noteGivenUp(int station, bool givenUp, qint64 requestEndNs = 0);
};
