/*
 * Enters a gap when a query finds the last one unanswered; any reading ends the wait.
 */
#include "trend/trend_feed.h"

#include "trend/trend_ring.h"

void TrendFeed::querySent(qint64 atMs)
{
    if (m_awaiting)
        m_ring.addGap(atMs);
    m_awaiting = true;
}

void TrendFeed::reading(qint64 atMs, std::uint8_t station, std::uint16_t lux)
{
    m_ring.addReading(atMs, station, lux);
    m_awaiting = false;
}
