/*
 * Keeps a miss count and a wait per station; nextRound() runs the waits down, and answered() or
 * missed() must follow for each station it returned.
 */
#include "master/station_schedule.h"

StationSchedule::StationSchedule(const std::vector<int> &stations) : m_order(stations)
{
    for (const int s : stations)
        m_states[s];
}

std::vector<int> StationSchedule::nextRound()
{
    std::vector<int> due;
    for (const int s : m_order) {
        State &state = m_states[s];
        if (state.roundsToWait > 0) {
            --state.roundsToWait;
            continue;
        }
        due.push_back(s);
    }
    return due;
}

bool StationSchedule::answered(int station)
{
    State &state = m_states[station];
    // Read before the reset below wipes the misses.
    const bool wasBackedOff = state.misses >= MissesBeforeBackOff;
    state = {};
    return wasBackedOff;
}

bool StationSchedule::missed(int station)
{
    State &state = m_states[station];
    ++state.misses;
    if (state.misses < MissesBeforeBackOff)
        return false;
    // Asked again in the tenth round from this one.
    state.roundsToWait = BackOffRounds - 1;
    // Equality reports the third miss only; later misses renew the wait of nine skipped rounds
    // without reporting again.
    return state.misses == MissesBeforeBackOff;
}

bool StationSchedule::backedOff(int station) const
{
    const auto it = m_states.find(station);
    return it != m_states.end() && it->second.misses >= MissesBeforeBackOff;
}
