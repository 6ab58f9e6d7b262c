#pragma once

#include "line_faults.h"
#include "reply_pieces.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

struct Options
{
    int com = 4;
    std::string dir;                  // empty: the directory that holds the program
    std::uint8_t address = 1;
    std::vector<std::uint8_t> stations; // the bus: one sensor at each; empty: one at `address`
    std::optional<double> lux;        // a fixed light level instead of the daylight curve
    std::optional<std::uint64_t> seed;
    std::optional<int> baud;          // without it the line has no timing and answers at once
    int intervalUnitMs = 1000;        // one step of the upload-interval parameter
    std::optional<ReplyPieces> pieces; // every frame sent in bursts, as a USB adapter delivers it
    LineFaults faults;
    // Each sensor's turnaround: from the end of a request to its reply's first byte, at least
    // the 3.5 characters of silence by which a sensor knows the request has ended. A sensor
    // named here keeps its value exactly; the others keep turnaroundAllMs, or else the default,
    // drawn afresh for every reply within the jitter.
    std::map<std::uint8_t, int> turnaroundMs;
    std::optional<int> turnaroundAllMs;
    static constexpr double kDefaultTurnaroundMs = 4.0;
    static constexpr double kDefaultJitterMs = 0.5; // either side
    std::map<std::uint8_t, int> unplugAfter; // sensors gone from the line after this many requests to them
    std::set<int> noEffect;           // parameters stored and read back, but that change no reading
    std::string jigFile;              // the jig's control file; empty: no jig
    std::uint8_t jigAddress = 1;      // where a sensor plugged into the jig answers
    // The addresses of the sensors at start, in the order of the bus.
    std::vector<std::uint8_t> busAddresses() const;
    // Whether anything beyond the one sensor on a perfect line was asked for: then the sensor's
    // log names the bus and ends with the faults made at each station.
    bool isBus() const { return !stations.empty() || faults.any() || !jigFile.empty() || !noEffect.empty()
                                 || !unplugAfter.empty(); }

    bool help = false;
    bool version = false;
};

struct OptionError
{
    std::string message;
};

std::variant<Options, OptionError> parseOptions(int argc, const char *const argv[]);

extern const char *const kUsage;
