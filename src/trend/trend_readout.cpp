/*
 * Resolves a moment on the time axis to one ring entry by taking the two neighbours that
 * lowerBound() splits at that moment and weighing their distances.
 */
#include "trend/trend_readout.h"

#include "trend/trend_ring.h"

std::optional<qsizetype> readingAt(const TrendRing &ring, qint64 atMs, qint64 nearMs)
{
    const qsizetype after = ring.lowerBound(atMs);
    const qsizetype before = after - 1;
    const auto distance = [&](qsizetype i) { return i < 0 || i >= ring.size() ? -1 : qAbs(ring.at(i).atMs - atMs); };
    const auto isReading = [&](qsizetype i) {
        return i >= 0 && i < ring.size() && ring.at(i).kind == TrendEntry::Reading;
    };
    // Between two readings nearMs does not count: with entries at 1000 and 5000, a cursor at 2900
    // takes the first. A tie goes to the earlier.
    if (isReading(before) && isReading(after))
        return distance(before) <= distance(after) ? before : after;

    std::optional<qsizetype> nearest;
    for (const qsizetype i : {before, after}) {
        if (i < 0 || i >= ring.size() || ring.at(i).kind == TrendEntry::Gap || distance(i) > nearMs)
            continue;
        if (!nearest || distance(i) < distance(*nearest))
            nearest = i;
    }
    return nearest;
}
