/*
 * Keeps a row of counters per station and turns the rows into text, in the order the stations were
 * given.
 */
#include "fault_tally.h"

namespace {

std::string describe(const StationCounts &c)
{
    return "requests " + std::to_string(c.requests) + ", replies " + std::to_string(c.replies)
        + ", exceptions " + std::to_string(c.exceptions) + ", uploads " + std::to_string(c.uploads)
        + ", pieces " + std::to_string(c.pieces) + ", noise " + std::to_string(c.noise)
        + ", silent " + std::to_string(c.silent) + ", late " + std::to_string(c.late)
        + ", collided " + std::to_string(c.collided) + ", wrong rate " + std::to_string(c.wrongRate);
}

} // namespace

FaultTally::FaultTally(const std::vector<std::uint8_t> &stations) : m_order(stations)
{
    // Indexing creates a row of the default counts, so a station that was never asked still gets
    // its line and the lookup in summary() finds it.
    for (const std::uint8_t s : stations)
        m_rows[s];
}

std::vector<std::string> FaultTally::summary(const std::map<std::uint8_t, std::uint8_t> &addressNow) const
{
    std::vector<std::string> lines;
    for (const std::uint8_t s : m_order) {
        std::string name = "station " + std::to_string(s);
        // Station 3 now answering at 7 reads "station 3 (now 7)"; an unchanged or unlisted address
        // adds nothing.
        if (const auto now = addressNow.find(s); now != addressNow.end() && now->second != s)
            name += " (now " + std::to_string(now->second) + ")";
        lines.push_back(name + ": " + describe(m_rows.at(s)));
    }
    // Comes last, and only if such a row exists.
    if (const auto fa = m_rows.find(kAddressRead); fa != m_rows.end())
        lines.push_back("address read (FA 25): " + describe(fa->second));
    return lines;
}
