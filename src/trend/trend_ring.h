#pragma once

#include "trend/sliding_extreme.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

// One entry of the trend: a reading that went into txtValue(0), the sensor's error value, or
// a gap where a reply was missed.
struct TrendEntry
{
    enum Kind : std::uint8_t { Reading, SensorError, Gap };

    qint64 atMs;            // milliseconds since the epoch, by the trend's clock
    std::uint16_t lux;
    std::uint8_t station;   // byte 0 of the reply that carried the reading
    Kind kind;
};

// What the ring holds, over its readings of light (gaps and sensor errors left out).
struct TrendStatistics
{
    qsizetype readings = 0;
    // The value txtValue(0) shows: the newest reading or sensor error the ring holds.
    bool hasLatest = false;
    std::uint16_t latest = 0;
    std::uint16_t min = 0;
    std::uint16_t max = 0;
    double mean = 0;
};

// The last spanMs of entries, or the last capacity of them, whichever is fewer. The storage
// is allocated once, at construction: nothing the line sends makes it grow. At 50 ms a reading
// the capacity holds 83 minutes; polled once a second, the day that the span keeps.
class TrendRing
{
public:
    static constexpr qsizetype kCapacity = 100'000;
    static constexpr qint64 kSpanMs = 24 * 60 * 60 * 1000;
    // The reading a sensor sends when it has no valid measurement.
    static constexpr std::uint16_t kSensorError = 65535;

    explicit TrendRing(qsizetype capacity = kCapacity, qint64 spanMs = kSpanMs);

    // Times never decrease along the ring (a search by time relies on it): an entry dated
    // before the newest is entered at the newest's time.
    void addReading(qint64 atMs, std::uint8_t station, std::uint16_t lux);
    // A gap before the first entry or right after another gap tells nothing: it is not kept.
    void addGap(qint64 atMs);
    void clear();

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // 0 is the oldest entry.
    const TrendEntry &at(qsizetype i) const { return m_entries[(m_first + i) % m_capacity]; }
    const TrendEntry &newest() const { return at(m_size - 1); }
    qsizetype capacity() const { return m_capacity; }
    qint64 spanMs() const { return m_spanMs; }
    std::size_t bytesAllocated() const
    {
        return std::size_t(m_capacity) * sizeof(TrendEntry) + m_lowest.bytesAllocated() + m_highest.bytesAllocated();
    }

    // Every entry ever added has a number, counting from 0 and never reused, clearing included:
    // at(i) is entry firstSeq() + i, and the next one added will be endSeq(). A follower of the
    // ring tells by them what is new and what has gone since it last looked.
    qint64 firstSeq() const { return m_dropped; }
    qint64 endSeq() const { return m_dropped + m_size; }
    // The index of the first entry at or after atMs; size() when there is none.
    qsizetype lowerBound(qint64 atMs) const;

    // The entries oldest first, as the two runs of storage they occupy: a painter walks them
    // without an index computation per entry.
    std::pair<std::span<const TrendEntry>, std::span<const TrendEntry>> segments() const;

    // Kept up to date as entries come and go, the minimum and maximum included: none of them
    // walks the ring.
    TrendStatistics statistics() const;

private:
    void push(TrendEntry entry);
    void dropOldest();

    std::unique_ptr<TrendEntry[]> m_entries;
    qsizetype m_capacity;
    qint64 m_spanMs;
    qsizetype m_first = 0;
    qsizetype m_size = 0;
    qint64 m_dropped = 0;

    std::uint64_t m_sum = 0;
    qsizetype m_readings = 0;
    std::uint16_t m_latest = 0;
    bool m_hasLatest = false;
    SlidingExtreme m_lowest;
    SlidingExtreme m_highest;
};
