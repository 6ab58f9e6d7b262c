/*
 * Gives each byte of a frame that cannot go out at once a due time and keeps it in one queue,
 * sorted by that time and shared by all frames. The caller waits until deadline() and then calls
 * service(), which passes what is due to the writer; queued bytes leave no other way. No clock is
 * read here, the caller supplies now.
 */
#include "transmitter.h"

#include <algorithm>

Transmitter::Transmitter(std::optional<LineTiming> timing, std::optional<ReplyPieces> pieces, Writer writer)
    : m_timing(timing), m_pieces(std::move(pieces)), m_writer(std::move(writer))
{
}

bool Transmitter::send(std::vector<std::uint8_t> frame, Clock::time_point now, Clock::duration delay, bool afterLine)
{
    // A non-empty queue rules out the shortcut, or this frame would overtake bytes already due but
    // not yet serviced.
    if (!m_timing && !m_pieces && delay <= Clock::duration::zero() && m_pending.empty()) {
        m_writer(frame);
        return false;
    }
    std::vector<Pending> bytes;
    Clock::time_point due = now + std::max(delay, Clock::duration::zero());
    if (afterLine)
        due = std::max(due, m_lineFreeAt + (m_timing ? m_timing->frameSilence : Clock::duration::zero()));
    for (const std::uint8_t byte : frame) {
        if (m_timing)
            due += m_timing->character;
        bytes.push_back({byte, due});
    }
    if (m_pieces) {
        std::vector<std::size_t> ends = m_pieces->cutsFor(frame.size());
        ends.push_back(frame.size());
        std::size_t from = 0;
        std::optional<Clock::time_point> previous;
        for (const std::size_t end : ends) {
            // With 1 ms characters, a cut after byte 2 of 3 and a 5 ms gap, the pieces go at 2 ms
            // and max(3, 2 + 5) = 7 ms.
            Clock::time_point handedOver = bytes[end - 1].due;
            if (previous)
                handedOver = std::max(handedOver, *previous + m_pieces->gap);
            for (std::size_t i = from; i < end; ++i)
                bytes[i].due = handedOver;
            previous = handedOver;
            from = end;
        }
    }
    bool collided = false;
    for (const Pending &b : bytes) {
        // A byte on the wire at the same time as another, within a character, is one byte:
        // their AND. Bytes in pieces are handed over together and do not tell their wire time.
        if (m_timing && !m_pieces) {
            // The comparison is strict because neighbours in one frame are exactly one character
            // apart and must not merge.
            const auto same = std::ranges::find_if(m_pending, [&](const Pending &p) {
                return p.due - b.due < m_timing->character && b.due - p.due < m_timing->character;
            });
            if (same != m_pending.end()) {
                same->byte &= b.byte;
                collided = true;
                continue;
            }
        }
        // Equal due times insert behind existing ones, which keeps the bytes of a piece in order.
        const auto at = std::ranges::upper_bound(m_pending, b.due, {}, &Pending::due);
        m_pending.insert(at, b);
    }
    if (!m_pending.empty())
        m_lineFreeAt = std::max(m_lineFreeAt, m_pending.back().due);
    return collided;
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
    // Bytes that came due since the last call go out in a single write.
    if (!ready.empty())
        m_writer(ready);
}

void Transmitter::reset()
{
    m_pending.clear();
}
