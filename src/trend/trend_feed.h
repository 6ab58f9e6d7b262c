#pragma once

#include <cstdint>

#include <QtGlobal>

class TrendRing;

// Turns what the measurement query reports into ring entries. A reply counts as missed when
// the next query goes out before any reading of it reached txtValue(0): the gap is entered at
// that moment. Readings of active upload come without a query and count like any other.
class TrendFeed
{
public:
    explicit TrendFeed(TrendRing &ring) : m_ring(ring) {}

    void querySent(qint64 atMs);
    void reading(qint64 atMs, std::uint8_t station, std::uint16_t lux);
    // After the ring was cleared: the query in flight no longer has a place to leave a gap.
    void reset() { m_awaiting = false; }

private:
    TrendRing &m_ring;
    bool m_awaiting = false;
};
