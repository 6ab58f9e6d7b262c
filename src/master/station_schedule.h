#pragma once

#include <map>
#include <vector>

// Which stations of a multi-station watch are asked in a round. A station that missed three
// rounds in a row is most likely gone or broken; its time-out would take a slot of every
// round from the others, so it is asked only every tenth round until it answers again.
class StationSchedule
{
public:
    static constexpr int MissesBeforeBackOff = 3;
    static constexpr int BackOffRounds = 10;

    explicit StationSchedule(const std::vector<int> &stations);

    // The stations to ask in the next round, in their order; call once per round.
    std::vector<int> nextRound();
    // What came of asking; true when the station has just been put back (missed) or
    // taken back into every round (answered), for -v to say.
    bool answered(int station);
    bool missed(int station);
    bool backedOff(int station) const;

private:
    struct State
    {
        int misses = 0;
        int roundsToWait = 0;
    };

    std::vector<int> m_order;
    std::map<int, State> m_states;
};
