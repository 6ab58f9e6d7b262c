#pragma once

#include "cli/word_choice.h"

#include <QString>

// How watch writes the time of a reading.
enum class TimeStyle {
    // RFC 3339 with the offset in force ("2026-12-31T09:30:18.123+08:00"): one instant for
    // any reader, also across a change to daylight-saving time.
    Rfc3339,
    // Local time without offset ("2026-12-31 09:30:18.123"), which LibreOffice and Excel read
    // as a date; ambiguous in the hour a clock is set back.
    Local,
};

// --time's words.
inline constexpr std::array<WordChoice<TimeStyle>, 2> TimeStyleWords{
    {{"rfc3339", TimeStyle::Rfc3339}, {"local", TimeStyle::Local}}};

QString readingTime(qint64 msSinceEpoch, TimeStyle style);
