#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the bus did at each station, to be held against what a master reports: one row per
// sensor, named by its address at start (a twin shares its sibling's row: a master sees one
// address), and one for the address read, which every sensor answers.
struct StationCounts
{
    long requests = 0;   // frames addressed to it, as the master sent them
    long replies = 0;    // frames it put on the line in answer (late, noisy, in pieces or not)
    long exceptions = 0; // of those, exception replies
    long uploads = 0;    // active-upload frames put on the line
    long pieces = 0;     // frames (replies and uploads) delivered in pieces
    long noise = 0;      // frames with a bit flipped
    long silent = 0;     // requests it did not answer since it is silent
    long late = 0;       // replies sent late
    long collided = 0;   // frames that collided with another sensor's
    long wrongRate = 0;  // requests heard at a rate the sensors do not speak
};

class FaultTally
{
public:
    static constexpr std::uint8_t kAddressRead = 0xFA;

    explicit FaultTally(const std::vector<std::uint8_t> &stations);

    StationCounts &row(std::uint8_t homeAddress) { return m_rows[homeAddress]; }
    // "station 5: requests 12, replies 11, ...", one line per row, the address read last and
    // only when it was used.
    std::vector<std::string> summary(const std::map<std::uint8_t, std::uint8_t> &addressNow) const;

private:
    std::vector<std::uint8_t> m_order;
    std::map<std::uint8_t, StationCounts> m_rows;
};
