#pragma once

#include "fault_tally.h"
#include "jig.h"
#include "options.h"
#include "station.h"

#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

// The sensors on the one line and the faults of the sensors themselves: each hears every frame
// and answers as a lone sensor would; a silent one never sends, a late one sends later, and what
// several send at once collides. The faults of the line (noise, bursts, a misheard rate on the
// way back) are the sender's.
class SensorBus
{
public:
    struct Outgoing
    {
        Bytes frame;
        std::string note;
        Clock::duration delay{0}; // after the request was heard whole
        StationCounts *row = nullptr;       // where the line's faults on it are counted
    };
    struct Served
    {
        std::string note; // for the log line of the received frame
        std::vector<Outgoing> frames;
    };

    SensorBus(const Options &options, Clock::time_point start);

    // masterBaud: the rate the master sent the frame at, when the sensors speak a rate of their own.
    Served serve(std::span<const std::uint8_t> frame, std::optional<int> masterBaud, Clock::time_point now);
    // The active-upload frames due by now; with deliver false the timers move on, and nothing
    // is sent nor counted, as when no one has the line open.
    std::vector<Outgoing> uploads(Clock::time_point now, bool deliver);
    std::optional<Clock::time_point> nextUpload() const;
    std::vector<std::string> summary() const;

private:
    struct Sensor
    {
        std::unique_ptr<Station> station;
        std::uint8_t home; // address at start: names its faults and its row
        bool twin;
        int jigNumber = 0; // the sensor in the jig by this number; 0: a station of the bus
    };

    StationCounts *rowFor(std::span<const std::uint8_t> frame);
    // How long after a request was heard whole this sensor's reply starts: its turnaround,
    // less the silence it has already kept, and its lateness.
    Clock::duration replyDelay(std::uint8_t home);
    std::unique_ptr<Station> newStation(std::uint8_t address, std::optional<std::uint64_t> seed, double phase,
                                        Clock::time_point start) const;
    // Unplugs the jig's sensor and plugs in the next as its control file says; the note names
    // what the one unplugged was given.
    std::string followJig(Clock::time_point now);

    const Options &m_options;
    const LineFaults &m_faults;
    Clock::duration m_silence{0}; // the 3.5 characters after which a request is heard whole
    std::mt19937_64 m_jitter;
    std::optional<Jig> m_jig;
    int m_jigNumber = 0;
    std::vector<Sensor> m_sensors;
    FaultTally m_tally;
};
