#pragma once

#include <cstdint>
#include <string>

// Local time in ISO 8601 with milliseconds and the offset from UTC in force at that moment
// ("2026-12-31T09:30:18.123+08:00"), so that a reader elsewhere, or a line written across a
// change to daylight-saving time, still names one instant. A zero offset is "+00:00", never
// "Z", which would read as UTC rather than as local time.
std::string localIsoTime(std::int64_t msSinceEpoch);
