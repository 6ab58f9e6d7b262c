#include "sensor_loop.h"

#include "misheard_rate.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// With nobody on the slave side the master reports a hang-up on every poll, so it is left out
// of the wait; where the system gives no notice of the slave side being opened, it is looked
// at again this often.
constexpr std::chrono::milliseconds kPeerRecheck{20};

std::optional<LineTiming> timingOf(const Options &options)
{
    if (!options.baud)
        return std::nullopt;
    return LineTiming(*options.baud);
}

bool masterHungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

} // namespace

SensorLoop::SensorLoop(const Options &options, PtyLink &link, FrameLog &log, int signalFd)
    : m_options(options), m_link(link), m_log(log), m_signalFd(signalFd), m_bus(options, Clock::now()),
      m_assembler(timingOf(options)),
      m_transmitter(timingOf(options), options.pieces, [this](std::span<const std::uint8_t> b) { write(b); })
{
    if (options.faults.noise)
        m_noise.emplace(*options.faults.noise, options.seed);
}

std::optional<int> SensorLoop::masterBaud() const
{
    return m_options.faults.lineBaud ? m_link.masterBaud() : std::nullopt;
}

void SensorLoop::write(std::span<const std::uint8_t> bytes)
{
    if (!m_peerPresent)
        return;
    const ssize_t n = ::write(m_link.masterFd(), bytes.data(), bytes.size());
    if (n < static_cast<ssize_t>(bytes.size())) {
        // The tool is not reading; a real line would lose these bytes too.
        m_log.message(std::to_string(bytes.size() - std::max<ssize_t>(n, 0))
                      + " bytes lost: the other side is not reading");
    }
}

std::optional<Clock::time_point> SensorLoop::nextDeadline(Clock::time_point now) const
{
    std::optional<Clock::time_point> next;
    const auto consider = [&next](std::optional<Clock::time_point> t) {
        if (t && (!next || *t < *next))
            next = t;
    };
    consider(m_assembler.deadline());
    consider(m_transmitter.deadline());
    consider(m_bus.nextUpload());
    if (!m_peerPresent && m_link.openNoticeFd() < 0)
        consider(now + kPeerRecheck);
    return next;
}

void SensorLoop::peerClosed()
{
    m_peerPresent = false;
    m_assembler.reset();
    m_transmitter.reset();
    m_log.message("the other side closed the line");
}

void SensorLoop::readLine(Clock::time_point now, bool unheard)
{
    std::uint8_t buffer[512];
    for (;;) {
        const ssize_t n = read(m_link.masterFd(), buffer, sizeof buffer);
        if (n > 0) {
            m_receivedAt = masterBaud();
            const std::span bytes(buffer, static_cast<std::size_t>(n));
            if (m_options.faults.echo)
                echo(bytes, now);
            if (unheard)
                m_assembler.feedUnheard(bytes, now);
            else
                m_assembler.feed(bytes, now);
            continue;
        }
        // EIO: the last holder of the slave side closed it.
        if (n < 0 && errno == EIO)
            peerClosed();
        return;
    }
}

void SensorLoop::echo(std::span<const std::uint8_t> bytes, Clock::time_point now)
{
    // The adapter's receiver hears the master's bytes as they go out, at the master's own rate:
    // no sensor's fault touches them, and no sensor hears them twice.
    ++m_echoes;
    m_log.sent(bytes, "echo: the master's adapter hears its own bytes");
    m_transmitter.send(Bytes(bytes.begin(), bytes.end()), now);
}

void SensorLoop::serveFrames(Clock::time_point now)
{
    for (const auto &chunk : m_assembler.take(now)) {
        if (!chunk.isFrame) {
            m_log.received(chunk.bytes, "no frame, discarded");
            continue;
        }
        auto served = m_bus.serve(chunk.bytes, m_receivedAt, now);
        m_log.received(chunk.bytes, served.note);
        for (auto &out : served.frames)
            send(std::move(out), now);
    }
}

void SensorLoop::upload(Clock::time_point now)
{
    for (auto &out : m_bus.uploads(now, m_peerPresent))
        send(std::move(out), now, true);
}

void SensorLoop::send(SensorBus::Outgoing out, Clock::time_point now, bool unasked)
{
    Bytes &frame = out.frame;
    std::string note = std::move(out.note);
    const auto addNote = [&note](const std::string &more) { note += (note.empty() ? "" : ", ") + more; };
    if (m_noise) {
        if (const auto hit = m_noise->next(frame.size())) {
            frame[hit->byte] ^= static_cast<std::uint8_t>(1u << hit->bit);
            ++out.row->noise;
            addNote("noise: bit " + std::to_string(hit->bit) + " of byte " + std::to_string(hit->byte) + " flipped");
        }
    }
    // What the master reads of a frame sent at a rate it does not listen at.
    Bytes delivered = frame;
    if (m_options.faults.lineBaud) {
        const auto heardAt = masterBaud();
        if (heardAt != m_options.faults.lineBaud) {
            delivered = heardAt ? misheard(frame, *m_options.faults.lineBaud, *heardAt) : Bytes{};
            addNote("the master listens at " + (heardAt ? std::to_string(*heardAt) : std::string("a rate of no standard"))
                    + ": it reads " + std::to_string(delivered.size()) + " bytes");
        }
    }
    // The log names the cut of every frame that goes out in pieces, so that a test can hold
    // what the master made of it against what was done.
    if (m_options.pieces && m_options.pieces->cutsFor(delivered.size()).size() > 0) {
        ++m_framesInPieces;
        if (out.row)
            ++out.row->pieces;
        addNote("in pieces: " + m_options.pieces->describe(delivered.size()));
    }
    if (!delivered.empty() && m_transmitter.send(std::move(delivered), now, out.delay, unasked)) {
        if (out.row)
            ++out.row->collided;
        addNote("collision with a frame still on the line: bitwise AND");
    }
    m_log.sent(frame, note);
}

void SensorLoop::logSummary()
{
    if (m_options.pieces)
        m_log.message(std::to_string(m_framesInPieces) + " frames sent in pieces");
    if (m_options.faults.echo)
        m_log.message(std::to_string(m_echoes) + " writes of the master echoed back to it");
    if (!m_options.isBus())
        return;
    for (const std::string &line : m_bus.summary())
        m_log.message(line);
}

int SensorLoop::run()
{
    for (;;) {
        Clock::time_point now = Clock::now();
        if (!m_peerPresent) {
            // Notices taken before the look: an open after it leaves one for the wait.
            m_link.takeOpenNotices();
            if (!masterHungUp(m_link.masterFd())) {
                m_peerPresent = true;
                m_log.message("the other side opened the line");
                // A master may send as soon as it has opened the line, before this saw it.
                readLine(now, true);
                serveFrames(now);
            }
        }
        const auto deadline = nextDeadline(now);
        timespec timeout{};
        if (deadline) {
            const auto wait = std::max(std::chrono::nanoseconds::zero(), *deadline - now);
            timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
        }
        // The line while someone has it open, else the notice that someone opened it.
        pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_peerPresent ? m_link.masterFd() : m_link.openNoticeFd(), POLLIN, 0}};
        const nfds_t watched = fds[1].fd >= 0 ? 2 : 1;
        const int count = ppoll(fds, watched, deadline ? &timeout : nullptr, nullptr);
        if (count < 0 && errno != EINTR) {
            m_log.message(std::string("waiting failed: ") + std::strerror(errno));
            return 1;
        }
        now = Clock::now();
        if (count > 0 && (fds[0].revents & POLLIN)) {
            signalfd_siginfo info{};
            const ssize_t n = read(m_signalFd, &info, sizeof info);
            m_log.message(n == sizeof info ? std::string("stopped by ") + strsignal(static_cast<int>(info.ssi_signo))
                                           : std::string("stopped"));
            logSummary();
            return 0;
        }
        if (m_peerPresent && count > 0) {
            if (fds[1].revents & POLLIN)
                readLine(now);
            if (m_peerPresent && (fds[1].revents & (POLLHUP | POLLERR)))
                peerClosed();
        }
        serveFrames(now);
        upload(now);
        m_transmitter.service(now);
    }
}
