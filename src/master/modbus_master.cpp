#include "master/modbus_master.h"

#include "master/frame_trace.h"
#include "modbus/line_timing.h"
#include "serial/frame_text.h"
#include "serial/line_link.h"

#include <algorithm>

ModbusMaster::ModbusMaster(LineLink &line, const ReplyDeadline &timing, const FrameTrace &log, int byteTimeoutMs)
    : m_line(line)
    , m_log(log)
    , m_reader(line, log)
    , m_timing(timing)
    , m_silenceNs(line.framesItself() ? 0 : frameSilenceNs(timing.baudRate))
    , m_byteTimeoutNs(qint64(byteTimeoutMs) * 1'000'000)
    , m_quietNs(m_silenceNs)
{
}

Exchange ModbusMaster::exchange(const RequestFrame &request, int timeoutMs, int retries)
{
    // The time-out runs from the end of the request on the wire, as a reply cannot begin before
    // it; a gateway's own line is its own to time.
    const qint64 wire = m_line.framesItself() ? 0 : wireNs(m_timing.baudRate, int(request.size()));
    return exchangeWithin(request, wire + qint64(timeoutMs) * 1'000'000, retries, false);
}

Exchange ModbusMaster::exchangeByTiming(const RequestFrame &request, int retries)
{
    qint64 firstByteNs = m_timing.firstByteNs(int(request.size()));
    // A device server may pass a reply on only once it has all of it and the line has paused
    // (ser2net waits two characters), and a gateway does so always.
    if (m_line.holdsReplies())
        firstByteNs += wireNs(m_timing.baudRate, int(answerLength(request))) + 2 * characterNs(m_timing.baudRate);
    return exchangeWithin(request, firstByteNs, retries, true);
}

Exchange ModbusMaster::exchangeWithin(const RequestFrame &request, qint64 firstByteNs, int retries, bool byTiming)
{
    Exchange result;
    bool garbled = false;
    for (int attemptNo = 0; attemptNo <= retries; ++attemptNo) {
        result = attempt(request, firstByteNs, byTiming);
        result.attempts = attemptNo + 1;
        garbled = garbled || result.outcome == Exchange::Outcome::Malformed;
        if (result.outcome != Exchange::Outcome::NoReply && result.outcome != Exchange::Outcome::Malformed)
            break;
    }
    result.garbled = garbled;
    return result;
}

void ModbusMaster::countDropped(const QByteArray &bytes)
{
    if (!m_health || bytes.isEmpty())
        return;
    QByteArray rest = bytes;
    while (!rest.isEmpty()) {
        const ForeignFrame frame = foreignFrame(rest);
        const bool lateAndGarbled = frame.state == ForeignFrame::State::BadCrc
            && std::find(m_givenUp.begin(), m_givenUp.end(), std::uint8_t(rest.at(0))) != m_givenUp.end();
        if (frame.state != ForeignFrame::State::Whole && !lateAndGarbled)
            break;
        m_health->dropped(std::uint8_t(rest.at(0)), frame.length);
        rest.remove(0, frame.length);
    }
    if (!rest.isEmpty() && m_lastStation >= 0)
        m_health->dropped(m_lastStation, rest.size());
}

void ModbusMaster::noteGivenUp(int station, bool givenUp)
{
    // A handful is enough: a late reply comes within a few requests, or it is not coming.
    constexpr std::size_t Remembered = 8;
    std::erase(m_givenUp, station);
    if (!givenUp)
        return;
    m_givenUp.push_back(station);
    if (m_givenUp.size() > Remembered)
        m_givenUp.erase(m_givenUp.begin());
}

void ModbusMaster::finish(int quietMs)
{
    if (!m_unanswered)
        return;
    m_unanswered = false;
    const qint64 quietNs = std::max(qint64(quietMs) * 1'000'000, m_quietNs);
    // Quiet from now: a late reply starts after its request was given up, whenever the line
    // last carried a byte.
    m_reader.quietFromNow();
    countDropped(m_reader.settle(quietNs, quietNs + m_byteTimeoutNs));
}

bool ModbusMaster::changeRate(qint32 baudRate)
{
    countDropped(m_reader.settle(m_quietNs, m_quietNs + m_byteTimeoutNs));
    if (!m_line.setBaudRate(baudRate))
        return false;
    m_timing.baudRate = baudRate;
    m_silenceNs = m_line.framesItself() ? 0 : frameSilenceNs(baudRate);
    m_quietNs = m_silenceNs;
    return true;
}

Exchange ModbusMaster::attempt(const RequestFrame &request, qint64 firstByteNs, bool byTiming)
{
    Exchange result;
    countDropped(m_reader.settle(m_quietNs, firstByteNs + m_quietNs));
    m_quietNs = m_silenceNs;
    m_log.sent(request);
    const QByteArray frame = frameBytes(request);
    const int station = request[0];
    m_lastStation = station;
    if (!m_line.write(frame)) {
        result.outcome = Exchange::Outcome::LineLost;
        return result;
    }
    const qint64 sentNs = m_reader.clockNs();

    // The write returns once the driver holds the bytes; the deadline runs from here, and the
    // request's own time on the wire is part of it.
    const qint64 afterForeignNs = firstByteNs - wireNs(m_timing.baudRate, int(frame.size()));
    const ReplyReader::Reply reply = m_reader.read(request, firstByteNs, afterForeignNs, m_byteTimeoutNs, m_givenUp);
    for (const QByteArray &foreign : reply.foreign) {
        countDropped(foreign);
        result.foreignStation = std::uint8_t(foreign.at(0));
    }
    result.reply = reply.bytes;
    if (reply.lineLost) {
        result.outcome = Exchange::Outcome::LineLost;
        return result;
    }
    if (reply.bytes.isEmpty()) {
        m_log.event(QStringLiteral("no reply within %1 ms")
                        .arg(double(afterForeignNs) / 1e6, 0, 'f', afterForeignNs % 1'000'000 == 0 ? 0 : 1));
        if (m_health)
            m_health->record(station, AttemptOutcome::NoReply);
        m_unanswered = true;
        noteGivenUp(station, true);
        return result;
    }
    // The check leaves the code 0 and the problem empty where they do not apply.
    result.exceptionCode = reply.check.exceptionCode;
    result.problem = reply.check.problem;
    result.crcError = reply.check.crcError;
    if (reply.check.verdict == ReplyCheck::Verdict::Malformed && !reply.bytes.isEmpty()) {
        const int from = std::uint8_t(reply.bytes.at(0));
        if (from != station && std::find(m_givenUp.begin(), m_givenUp.end(), from) != m_givenUp.end())
            result.lateFrom = from;
    }
    AttemptOutcome counted = AttemptOutcome::Malformed;
    switch (reply.check.verdict) {
    case ReplyCheck::Verdict::Answer:
        result.outcome = Exchange::Outcome::Answer;
        counted = AttemptOutcome::Answer;
        break;
    case ReplyCheck::Verdict::Exception:
        result.outcome = Exchange::Outcome::Exception;
        counted = AttemptOutcome::Exception;
        break;
    default:
        result.outcome = Exchange::Outcome::Malformed;
        counted = reply.check.crcError ? AttemptOutcome::CrcError : AttemptOutcome::Malformed;
        // The rest of a reply given up may still be on its way. By the line's timing, a pause
        // within it lasts no longer than the adapter holds bytes back; otherwise as long as
        // the byte time-out allows.
        m_quietNs = byTiming ? m_silenceNs + m_timing.turnaroundNs + m_timing.adapterNs + characterNs(m_timing.baudRate)
                             : std::max(m_silenceNs, m_byteTimeoutNs);
        m_unanswered = true;
        break;
    }
    if (m_health)
        m_health->record(station, counted, reply.endNs - sentNs);
    noteGivenUp(station, result.outcome == Exchange::Outcome::Malformed);
    return result;
}
