#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

// The faults of a real line that the bus makes on demand. Stations are named by their address
// at start; a fault stays with its sensor when the sensor's address is changed.
struct LineFaults
{
    std::optional<double> noise;            // fraction of frames sent with one bit flipped
    std::set<std::uint8_t> silent;          // sensors that hear but never send
    std::map<std::uint8_t, int> lateMs;     // sensors that answer this much later
    std::set<std::uint8_t> twins;           // addresses where a second sensor answers too
    std::optional<int> lineBaud;            // the rate the sensors speak
    bool echo = false;                      // the master's adapter hears its own request

    bool any() const { return noise || !silent.empty() || !lateMs.empty() || !twins.empty() || lineBaud || echo; }
};
