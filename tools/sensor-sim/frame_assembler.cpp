#include "frame_assembler.h"

#include "modbus/crc16.h"

#include <algorithm>
#include <utility>

namespace {
constexpr std::size_t kRequestLength = 8;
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

std::optional<Clock::time_point> FrameAssembler::deadline() const
{
    if (m_pending.empty())
        return std::nullopt;
    return m_lastByteEnd + (m_timing ? m_timing->frameSilence : kUntimedSilence);
}

void FrameAssembler::closePending(Clock::time_point now)
{
    const auto due = deadline();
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
    m_pending.clear();
    m_ready.clear();
}
