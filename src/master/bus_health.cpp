/*
 * Collects each station's outcomes, times and dropped bytes. Once keepReplyTimes is called, it
 * also queues reply times and changed stations until they are taken.
 */
#include "master/bus_health.h"

void BusHealth::addReplyTime(int station, StationRecord &record, qint64 replyNs)
{
    record.replyTimes.add(replyNs);
    if (m_keepReplyTimes)
        m_untakenReplyNs[station].push_back(replyNs);
}

void BusHealth::record(int station, AttemptOutcome outcome, qint64 replyNs, qint64 turnaroundNs)
{
    StationRecord &h = m_stations[station];
    ++h.outcomes[outcome];
    if (m_keepReplyTimes)
        m_changed.insert(station);
    // The default of -1 means that no turnaround was measured; 0 is a valid time.
    if (turnaroundNs >= 0)
        h.turnarounds.add(turnaroundNs);
    // An exception reply is a reply: its time counts as an answer's does.
    if (outcome == AttemptOutcome::Answer || outcome == AttemptOutcome::Exception)
        addReplyTime(station, h, replyNs);
}

std::vector<qint64> BusHealth::takeReplyTimes(int station)
{
    const auto it = m_untakenReplyNs.find(station);
    if (it == m_untakenReplyNs.end())
        return {};
    std::vector<qint64> times;
    // The swap empties the station's queue, so each time is handed over once.
    times.swap(it->second);
    return times;
}

void BusHealth::dropped(int station, qint64 bytes)
{
    // Returning early avoids creating a record for a station that dropped nothing.
    if (bytes <= 0)
        return;
    m_stations[station].droppedLateBytes += bytes;
    if (m_keepReplyTimes)
        m_changed.insert(station);
}
