#include "transmitter.h"

#include <algorithm>

Transmitter::Transmitter(std::optional<LineTiming> timing, std::optional<ReplyPieces> pieces, Writer writer)
    : m_timing(timing), m_pieces(std::move(pieces)), m_writer(std::move(writer))
{
}

void Transmitter::send(std::vector<std::uint8_t> frame, Clock::time_point now, Clock::duration delay)
{
    if (!m_timing && !m_pieces && delay <= Clock::duration::zero() && m_pending.empty()) {
        m_writer(frame);
        return;
    }
    const std::size_t first = m_pending.size();
    Clock::time_point due = std::max(now + delay, m_lineFreeAt + (m_timing ? m_timing->frameSilence : Clock::duration::zero()));
    for (const std::uint8_t byte : frame) {
        if (m_timing)
            due += m_timing->character;
        m_pending.push_back({byte, due});
    }
    if (m_pieces) {
        std::vector<std::size_t> ends = m_pieces->cutsFor(frame.size());
        ends.push_back(frame.size());
        std::size_t from = 0;
        std::optional<Clock::time_point> previous;
        for (const std::size_t end : ends) {
            Clock::time_point handedOver = m_pending[first + end - 1].due;
            if (previous)
                handedOver = std::max(handedOver, *previous + m_pieces->gap);
            for (std::size_t i = from; i < end; ++i)
                m_pending[first + i].due = handedOver;
            previous = handedOver;
            from = end;
        }
    }
    if (!m_pending.empty())
        m_lineFreeAt = m_pending.back().due;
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
