#pragma once

#include <QString>

// Local time in ISO 8601 with milliseconds and the offset from UTC in force at that moment
// ("2026-12-31T09:30:18.123+08:00"), so that a reader elsewhere, or a line written across a
// change to daylight-saving time, still names one instant.
QString localIsoTime(qint64 msSinceEpoch);
