#include "app/trend_ring.h"

#include <algorithm>

TrendRing::TrendRing(qsizetype capacity, qint64 spanMs)
    // Default-initialised: the pages are not touched, so memory is taken only as the ring fills.
    : m_entries(new TrendEntry[std::size_t(std::max<qsizetype>(capacity, 1))]),
      m_capacity(std::max<qsizetype>(capacity, 1)), m_spanMs(spanMs)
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
    m_first = 0;
    m_size = 0;
}

void TrendRing::push(const TrendEntry &entry)
{
    if (m_size == m_capacity) {
        m_first = (m_first + 1) % m_capacity;
        --m_size;
    }
    m_entries[(m_first + m_size) % m_capacity] = entry;
    ++m_size;
    // The span is measured back from the entry just added; the clock never runs backwards.
    while (m_size > 1 && at(0).atMs < entry.atMs - m_spanMs) {
        m_first = (m_first + 1) % m_capacity;
        --m_size;
    }
    // What is left of a gap at the front separates nothing.
    while (m_size > 0 && at(0).kind == TrendEntry::Gap) {
        m_first = (m_first + 1) % m_capacity;
        --m_size;
    }
}

TrendStatistics TrendRing::statistics() const
{
    TrendStatistics s;
    std::uint64_t sum = 0;
    for (qsizetype i = 0; i < m_size; ++i) {
        const TrendEntry &e = at(i);
        if (e.kind != TrendEntry::Reading)
            continue;
        if (s.readings == 0) {
            s.min = s.max = e.lux;
        } else {
            s.min = std::min(s.min, e.lux);
            s.max = std::max(s.max, e.lux);
        }
        s.latest = e.lux;
        sum += e.lux;
        ++s.readings;
    }
    if (s.readings > 0)
        s.mean = double(sum) / double(s.readings);
    return s;
}
