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
    // A gateway keeps its line's timing and answers every request, with the reply or with its
    // word that the station was silent once its own time-out has passed: its answer is
    // awaited, as long as a request's default time-out.
    if (m_line.framesItself())
        return exchange(request, GatewayWaitMs, retries);
    qint64 firstByteNs = m_timing.firstByteNs(int(request.size()));
    // A device server may pass a reply on only once it has all of it and the line has paused
    // (ser2net waits two characters).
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
        result.station = request[0];
        garbled = garbled || result.outcome == Exchange::Outcome::Malformed;
        if (result.outcome != Exchange::Outcome::NoReply && result.outcome != Exchange::Outcome::Malformed)
            break;
    }
    result.garbled = garbled;
    return result;
}

namespace {

// A late reply proves its station however late it comes, as long as its request is
// remembered: some seconds, and a bounded number whatever the line's pace.
constexpr qint64 LateWindowNs = 5'000'000'000;
constexpr std::size_t MostGivenUp = 1024;
// What a second probe of a station that answered late waits beyond its turnaround: half of it
// again, and at least this.
constexpr qint64 LateMarginNs = 5'000'000;

} // namespace

Exchange ModbusMaster::exchangeAfterTurnaround(const RequestFrame &request, qint64 turnaroundNs, int retries)
{
    const qint64 firstByteNs = wireNs(m_timing.baudRate, int(request.size())) + turnaroundNs
        + std::max(turnaroundNs / 2, LateMarginNs) + characterNs(m_timing.baudRate) + m_timing.adapterNs;
    return exchangeWithin(request, firstByteNs, retries, true);
}

std::vector<LateReply> ModbusMaster::takeLateReplies()
{
    std::vector<LateReply> taken;
    taken.swap(m_lateReplies);
    return taken;
}

std::vector<int> ModbusMaster::givenUpStations() const
{
    std::vector<int> stations;
    for (const GivenUp &g : m_givenUp)
        stations.push_back(g.station);
    return stations;
}

void ModbusMaster::noteFrame(const QByteArray &frame, qint64 firstNs)
{
    const int station = std::uint8_t(frame.at(0));
    const auto it = std::find_if(m_givenUp.rbegin(), m_givenUp.rend(), [station](const GivenUp &g) { return g.station == station; });
    if (it == m_givenUp.rend())
        return;
    // The first byte is read once it is whole: one character after it began.
    const qint64 turnaroundNs = std::max<qint64>(firstNs - it->requestEndNs - characterNs(m_timing.baudRate), 0);
    // Kept until taken, the latest of them: a watch, which never takes them, holds no more.
    constexpr std::size_t MostLateReplies = 64;
    if (m_lateReplies.size() == MostLateReplies)
        m_lateReplies.erase(m_lateReplies.begin());
    m_lateReplies.push_back({station, turnaroundNs, frame});
    if (m_health)
        m_health->lateReply(station, turnaroundNs);
    m_givenUp.erase(std::next(it).base());
}

void ModbusMaster::countDropped(const Received &dropped)
{
    QByteArray rest = dropped.bytes;
    qsizetype offset = 0;
    const std::vector<int> givenUp = givenUpStations();
    while (!rest.isEmpty()) {
        const ForeignFrame frame = foreignFrame(rest);
        const bool lateAndGarbled = frame.state == ForeignFrame::State::BadCrc
            && std::find(givenUp.begin(), givenUp.end(), std::uint8_t(rest.at(0))) != givenUp.end();
        if (frame.state != ForeignFrame::State::Whole && !lateAndGarbled)
            break;
        if (m_health)
            m_health->dropped(std::uint8_t(rest.at(0)), frame.length);
        if (frame.state == ForeignFrame::State::Whole)
            noteFrame(rest.left(frame.length), dropped.arrivals.at(offset));
        rest.remove(0, frame.length);
        offset += frame.length;
    }
    if (rest.isEmpty() || m_lastStation < 0)
        return;
    if (m_health)
        m_health->dropped(m_lastStation, rest.size());
    // The rest of a reply read as malformed is that reply's; anything else came too late to
    // be told whose it is.
    if (!m_lastMalformed)
        m_untiedLateBytes += rest.size();
}

void ModbusMaster::noteGivenUp(int station, bool givenUp, qint64 requestEndNs)
{
    std::erase_if(m_givenUp, [&](const GivenUp &g) {
        return g.station == station || g.requestEndNs < requestEndNs - LateWindowNs;
    });
    if (!givenUp)
        return;
    m_givenUp.push_back({station, requestEndNs});
    if (m_givenUp.size() > MostGivenUp)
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

qint64 ModbusMaster::listen(int quietMs)
{
    const qint64 quietNs = std::max(qint64(quietMs) * 1'000'000, m_quietNs);
    m_reader.quietFromNow();
    const Received heard = m_reader.settle(quietNs, quietNs + m_byteTimeoutNs);
    countDropped(heard);
    return heard.bytes.size();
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
    // The request goes on the wire no sooner than it is handed over: turnarounds are counted
    // from here, so that a master woken late after the write never makes one shorter.
    const qint64 sentNs = m_reader.clockNs();
    if (!m_line.write(frame)) {
        result.outcome = Exchange::Outcome::LineLost;
        return result;
    }
    const qint64 requestWireNs = wireNs(m_timing.baudRate, int(frame.size()));
    const qint64 requestEndNs = sentNs + requestWireNs;

    // The write returns once the driver holds the bytes; the deadline runs from here, and the
    // request's own time on the wire is part of it.
    const qint64 afterForeignNs = firstByteNs - requestWireNs;
    const ReplyReader::Reply reply = m_reader.read(request, firstByteNs, afterForeignNs, m_byteTimeoutNs, givenUpStations(),
                                                   m_localEcho);
    if (reply.echo && m_health)
        m_health->echo(station);
    for (std::size_t i = 0; i < reply.foreign.size(); ++i) {
        Received foreign{reply.foreign[i], {}};
        foreign.arrivals.add(0, reply.foreignFirstNs[i]);
        countDropped(foreign);
        result.foreignStation = std::uint8_t(reply.foreign[i].at(0));
    }
    result.reply = reply.bytes;
    m_lastMalformed = false;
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
        noteGivenUp(station, true, requestEndNs);
        return result;
    }
    // The check leaves the code 0 and the problem empty where they do not apply.
    result.exceptionCode = reply.check.exceptionCode;
    result.problem = reply.check.problem;
    result.crcError = reply.check.crcError;
    if (reply.check.verdict == ReplyCheck::Verdict::Malformed && !reply.bytes.isEmpty()) {
        const int from = std::uint8_t(reply.bytes.at(0));
        const std::vector<int> givenUp = givenUpStations();
        if (from != station && std::find(givenUp.begin(), givenUp.end(), from) != givenUp.end())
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
        m_lastMalformed = true;
        break;
    }
    const bool answered = result.outcome != Exchange::Outcome::Malformed;
    if (answered)
        result.turnaroundNs = std::max<qint64>(reply.firstNs - requestEndNs - characterNs(m_timing.baudRate), 0);
    if (m_health)
        m_health->record(station, counted, reply.endNs - sentNs, result.turnaroundNs);
    noteGivenUp(station, !answered, requestEndNs);
    return result;
}
