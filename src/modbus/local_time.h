#pragma once

#include <cstdint>
#include <string>

// Local time in ISO 8601 with milliseconds and the offset from UTC in force at that moment
// ("2026-12-31T09:30:18.123+08:00"), so that a reader elsewhere, or a line written across a
// change to daylight-saving time, still names one instant. A zero offset is "+00:00", never
// "Z", which would read as UTC rather than as local time.
std::string localIsoTime(std::int64_t msSinceEpoch);

// The same times, written fast enough for a line of every reading of a day: the offset is asked
// of the C library once per quarter hour of the times written, not once per time, and the
// digits are written by hand. Offsets change only at whole quarter hours in every zone in use;
// a quarter hour whose two ends differ is asked time by time. One writer per run of times (an
// export): a change of the zone while it lives is not seen.
class LocalTimeText
{
public:
    static constexpr int kLength = 29;

    // Writes kLength characters at out (no terminating zero); returns out + kLength.
    char *write(char *out, std::int64_t msSinceEpoch);

private:
    std::int64_t m_block = INT64_MIN; // the quarter hour whose offset is known
    long m_offset = 0;                // seconds, local minus UTC
    bool m_blockSteady = false;
};
