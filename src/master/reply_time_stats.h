#pragma once

#include <QtGlobal>

#include <map>

// Reply times of one station over a run of any length, in bounded memory: minimum and maximum
// exactly, the median and the 95th percentile from buckets 1 % wide (1 us wide below 100 us),
// so a watch that runs for months holds at most some 1500 buckets.
class ReplyTimeStats
{
public:
    void add(qint64 ns);

    qint64 count() const { return m_count; }
    qint64 minimumNs() const { return m_minimumNs; }
    qint64 maximumNs() const { return m_maximumNs; }
    // The time at rank ceil(fraction * count), as near as its bucket tells; 0 with no times.
    qint64 percentileNs(double fraction) const;

private:
    std::map<int, qint64> m_buckets;
    qint64 m_count = 0;
    qint64 m_minimumNs = 0;
    qint64 m_maximumNs = 0;
};
