#include "frame_assembler.h"

#include "modbus/crc16.h"

#include <algorithm>
#include <utility>

namespace {
constexpr std::size_t kRequestLength = 8;
// Station, function and CRC: the shortest request there is.
constexpr std::size_t kShortestRequest = 4;

// The length of the request that begins `bytes`, if one whose CRC holds does: the 8 bytes of
// every request with fields first, as a shorter prefix matches by chance far more rarely.
std::size_t requestAtHead(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= kRequestLength && crcHolds(bytes.first(kRequestLength)))
        return kRequestLength;
    for (std::size_t length = kShortestRequest; length < kRequestLength && length <= bytes.size(); ++length)
        if (crcHolds(bytes.first(length)))
            return length;
    return 0;
}
}

FrameAssembler::FrameAssembler(std::optional<LineTiming> timing) : m_timing(timing)
{
}

void FrameAssembler::feed(std::span<const std::uint8_t> bytes, Clock::time_point now)
{
    closePending(now);
    for (const std::uint8_t byte : bytes) {
        if (m_timing)
            m_lastByteEnd = std::max(now, m_lastByteEnd) + m_timing->character;
        m_pending.push_back(byte);
    }
    if (!m_timing) {
        m_lastByteEnd = now;
        scanUntimed();
    }
}

void FrameAssembler::feedUnheard(std::span<const std::uint8_t> bytes, Clock::time_point now)
{
    closePending(now);
    const bool continuing = !m_pending.empty();
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    // Bytes already pending were heard: they and what follows them are one frame as they came.
    if (!continuing)
        takeRequestsAtHead(now);
    m_lastByteEnd = now;
    if (!m_timing)
        scanUntimed();
}

void FrameAssembler::takeRequestsAtHead(Clock::time_point now)
{
    Clock::time_point due = m_unheard.empty() ? now : m_unheard.back().due;
    while (const std::size_t length = requestAtHead(m_pending)) {
        Chunk frame{{m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(length)}, true};
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(length));
        if (!m_timing) {
            m_ready.push_back(std::move(frame));
            continue;
        }
        due += m_timing->character * static_cast<long>(length) + m_timing->frameSilence;
        m_unheard.push_back({std::move(frame), due});
    }
}

void FrameAssembler::scanUntimed()
{
    while (!m_pending.empty()) {
        // A pseudo-terminal hands over each write whole, so what is pending is most often
        // exactly one request, of whatever length.
        if (crcHolds(m_pending)) {
            m_ready.push_back({std::move(m_pending), true});
            m_pending.clear();
            return;
        }
        const bool requestAtHead = m_pending.size() >= kRequestLength
            && crcHolds(std::span(m_pending).first(kRequestLength));
        if (requestAtHead) {
            m_ready.push_back({{m_pending.begin(), m_pending.begin() + kRequestLength}, true});
            m_pending.erase(m_pending.begin(), m_pending.begin() + kRequestLength);
            continue;
        }
        // Up to 8 bytes may still be the start of a request; beyond that the first byte cannot
        // begin one, and is given up.
        if (m_pending.size() <= kRequestLength)
            return;
        addNoise(m_pending.front());
        m_pending.erase(m_pending.begin());
    }
}

void FrameAssembler::addNoise(std::uint8_t byte)
{
    if (m_ready.empty() || m_ready.back().isFrame)
        m_ready.push_back({{}, false});
    m_ready.back().bytes.push_back(byte);
}

std::optional<Clock::time_point> FrameAssembler::pendingDeadline() const
{
    if (m_pending.empty())
        return std::nullopt;
    return m_lastByteEnd + (m_timing ? m_timing->frameSilence : kUntimedSilence);
}

std::optional<Clock::time_point> FrameAssembler::deadline() const
{
    std::optional<Clock::time_point> due = pendingDeadline();
    if (!m_unheard.empty() && (!due || m_unheard.front().due < *due))
        due = m_unheard.front().due;
    return due;
}

void FrameAssembler::closePending(Clock::time_point now)
{
    const auto due = pendingDeadline();
    if (!due || now < *due)
        return;
    if (m_timing) {
        // With timing, a frame is a frame whatever its CRC; the slave judges it. Without, a
        // frame would have been taken on arrival, so what the silence ends is noise.
        m_ready.push_back({std::move(m_pending), true});
    } else {
        for (const std::uint8_t byte : m_pending)
            addNoise(byte);
    }
    m_pending.clear();
}

std::vector<FrameAssembler::Chunk> FrameAssembler::take(Clock::time_point now)
{
    closePending(now);
    if (!m_unheard.empty()) {
        std::vector<Chunk> due;
        while (!m_unheard.empty() && m_unheard.front().due <= now) {
            due.push_back(std::move(m_unheard.front().chunk));
            m_unheard.pop_front();
        }
        // What came after them waits until they are all complete.
        if (!m_unheard.empty())
            return due;
        m_ready.insert(m_ready.begin(), std::make_move_iterator(due.begin()), std::make_move_iterator(due.end()));
    }
    // Noise still followed by pending bytes may grow: it is reported whole, once the silence
    // or a frame ends it.
    std::vector<Chunk> held;
    if (!m_pending.empty() && !m_ready.empty() && !m_ready.back().isFrame) {
        held.push_back(std::move(m_ready.back()));
        m_ready.pop_back();
    }
    return std::exchange(m_ready, std::move(held));
}

void FrameAssembler::reset()
{
    m_unheard.clear();
    m_pending.clear();
    m_ready.clear();
}
