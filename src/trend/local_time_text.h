#pragma once

#include <cstdint>

// Writes times as local ISO 8601 with milliseconds and the offset from UTC in force then
// ("2026-12-31T09:30:18.123+08:00", a zero offset as "+00:00"), fast enough for a line of every
// reading: the offset is asked of the C library once per quarter hour of the times written,
// not once per time, and the digits are written by hand. Offsets change only at whole quarter
// hours in every zone in use; a quarter hour whose two ends differ is asked time by time.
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

// Local minus UTC at a moment, in seconds, as the C library knows the zone; 0 where it cannot say.
long localOffsetSeconds(std::int64_t secondsSinceEpoch);
