/*
 * Keeps time-ordered entries in a fixed circular store, with running statistics beside them.
 * Additions go through push(), which corrects the time, makes room, stores the entry, updates the
 * sum and extremes, then drops what has outlived the span; dropOldest() takes an entry's share
 * back out. Entry numbers tie the store to the two SlidingExtreme members, so m_dropped and m_size
 * must change in step with them.
 */
#include "trend/trend_ring.h"

#include <algorithm>

TrendRing::TrendRing(qsizetype capacity, qint64 spanMs)
    // Default-initialised: the pages are not touched, so memory is taken only as the ring fills.
    : m_entries(new TrendEntry[std::size_t(std::max<qsizetype>(capacity, 1))]),
      m_capacity(std::max<qsizetype>(capacity, 1)), m_spanMs(spanMs), m_lowest(m_capacity, false),
      m_highest(m_capacity, true)
{
}

void TrendRing::addReading(qint64 atMs, std::uint8_t station, std::uint16_t lux)
{
    push({atMs, lux, station, lux == kSensorError ? TrendEntry::SensorError : TrendEntry::Reading});
}

void TrendRing::addGap(qint64 atMs)
{
    if (m_size == 0 || newest().kind == TrendEntry::Gap)
        return;
    push({atMs, 0, 0, TrendEntry::Gap});
}

void TrendRing::clear()
{
    // Counting the cleared entries as dropped leaves endSeq() where it was, so the numbering goes
    // on without a repeat.
    m_dropped += m_size;
    m_first = 0;
    m_size = 0;
    m_sum = 0;
    m_readings = 0;
    m_hasLatest = false;
    m_lowest.clear();
    m_highest.clear();
}

void TrendRing::dropOldest()
{
    const TrendEntry &gone = at(0);
    if (gone.kind == TrendEntry::Reading) {
        m_sum -= gone.lux;
        --m_readings;
    }
    m_first = (m_first + 1) % m_capacity;
    --m_size;
    ++m_dropped;
    // m_dropped is now the number of the oldest entry kept, so the extremes let go of the one just
    // removed.
    m_lowest.dropBefore(m_dropped);
    m_highest.dropBefore(m_dropped);
}

void TrendRing::push(TrendEntry entry)
{
    if (m_size > 0)
        entry.atMs = std::max(entry.atMs, newest().atMs);
    // In a full ring the next slot is the oldest entry's: its lux must leave the sum before it is
    // overwritten.
    if (m_size == m_capacity)
        dropOldest();
    m_entries[(m_first + m_size) % m_capacity] = entry;
    ++m_size;
    if (entry.kind != TrendEntry::Gap) {
        m_latest = entry.lux;
        m_hasLatest = true;
    }
    if (entry.kind == TrendEntry::Reading) {
        m_sum += entry.lux;
        ++m_readings;
        // m_size already counts the entry, so its own number is endSeq() - 1.
        m_lowest.push(endSeq() - 1, entry.lux);
        m_highest.push(endSeq() - 1, entry.lux);
    }
    // The span is measured back from the entry just added.
    while (m_size > 1 && at(0).atMs < entry.atMs - m_spanMs)
        dropOldest();
    // What is left of a gap at the front separates nothing.
    while (m_size > 0 && at(0).kind == TrendEntry::Gap)
        dropOldest();
}

std::pair<std::span<const TrendEntry>, std::span<const TrendEntry>> TrendRing::segments() const
{
    // With capacity 5, m_first 3 and m_size 4, the runs are slots 3 to 4 and 0 to 1.
    const qsizetype firstRun = std::min(m_size, m_capacity - m_first);
    return {std::span<const TrendEntry>(m_entries.get() + m_first, std::size_t(firstRun)),
            std::span<const TrendEntry>(m_entries.get(), std::size_t(m_size - firstRun))};
}

TrendStatistics TrendRing::statistics() const
{
    TrendStatistics s;
    s.readings = m_readings;
    s.hasLatest = m_hasLatest;
    s.latest = m_latest;
    // Without readings there is no extreme to ask for and no divisor for the mean.
    if (m_readings == 0)
        return s;
    s.min = m_lowest.value();
    s.max = m_highest.value();
    s.mean = double(m_sum) / double(m_readings);
    return s;
}

qsizetype TrendRing::lowerBound(qint64 atMs) const
{
    qsizetype low = 0;
    qsizetype high = m_size;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (at(middle).atMs < atMs)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
