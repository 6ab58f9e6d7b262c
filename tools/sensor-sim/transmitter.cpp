#include "transmitter.h"

#include <algorithm>

Transmitter::Transmitter(std::optional<LineTiming> timing, Writer writer)
    : m_timing(timing), m_writer(std::move(writer))
{
}

void Transmitter::send(std::vector<std::uint8_t> frame, Clock::time_point now)
{
    if (!m_timing) {
        m_writer(frame);
        return;
    }
    Clock::time_point due = std::max(now, m_lineFreeAt + m_timing->frameSilence);
    for (const std::uint8_t byte : frame) {
        due += m_timing->character;
        m_pending.push_back({byte, due});
    }
    m_lineFreeAt = due;
}

std::optional<Clock::time_point> Transmitter::deadline() const
{
    if (m_pending.empty())
        return std::nullopt;
    return m_pending.front().due;
}

void Transmitter::service(Clock::time_point now)
{
    std::vector<std::uint8_t> ready;
    while (!m_pending.empty() && m_pending.front().due <= now) {
        ready.push_back(m_pending.front().byte);
        m_pending.pop_front();
    }
    if (!ready.empty())
        m_writer(ready);
}

void Transmitter::reset()
{
    m_pending.clear();
}
