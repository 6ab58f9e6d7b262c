/*
 * Counts times in a sparse histogram whose buckets are linear at first and then logarithmic, and
 * walks it in ascending order to find a percentile.
 */
#include "master/reply_time_stats.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Step = 1.01;
constexpr int LinearUs = 100;

int bucketOf(qint64 ns)
{
    const double us = double(std::max<qint64>(ns, 0)) / 1000.0;
    if (us < LinearUs)
        return int(us);
    // 200 us gives ln 2 / ln 1.01 = 69.7, hence bucket 169, whose middle is about 199.7 us.
    return LinearUs + int(std::log(us / LinearUs) / std::log(Step));
}

// The middle of a bucket, in ns.
qint64 middleOf(int bucket)
{
    if (bucket < LinearUs)
        return qint64(bucket) * 1000 + 500;
    const double low = LinearUs * std::pow(Step, bucket - LinearUs);
    return qint64(low * (1.0 + Step) / 2.0 * 1000.0);
}

} // namespace

void ReplyTimeStats::add(qint64 ns)
{
    if (m_count == 0) {
        m_minimumNs = m_maximumNs = ns;
    } else {
        m_minimumNs = std::min(m_minimumNs, ns);
        m_maximumNs = std::max(m_maximumNs, ns);
    }
    ++m_count;
    ++m_buckets[bucketOf(ns)];
}

qint64 ReplyTimeStats::percentileNs(double fraction) const
{
    if (m_count == 0)
        return 0;
    // The clamp keeps a fraction of 0 at the first time.
    const qint64 rank = std::clamp<qint64>(qint64(std::ceil(fraction * double(m_count))), 1, m_count);
    qint64 seen = 0;
    for (const auto &[bucket, n] : m_buckets) {
        seen += n;
        // A bucket's middle can lie outside the times seen; clamped, a single time comes back
        // exactly.
        if (seen >= rank)
            return std::clamp(middleOf(bucket), m_minimumNs, m_maximumNs);
    }
    return m_maximumNs;
}
