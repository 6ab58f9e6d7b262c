/*
 * Writes a moment as local ISO 8601 text with milliseconds and UTC offset. The offset comes from
 * the C library, while date and time of day are worked out arithmetically from the shifted
 * seconds. LocalTimeText remembers the offset for a 15-minute block, so successive calls within it
 * need no new lookup; localIsoTime() looks it up on each call.
 */
#include "modbus/local_time.h"

#include <ctime>

namespace {

constexpr std::int64_t kBlockSeconds = 15 * 60;

// Rounds down where C++ division rounds towards zero: -1 ms falls in second -1, leaving 999 ms.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The civil date of a day counted from 1970-01-01 (Howard Hinnant's days-to-civil).
void civilFromDays(std::int64_t days, int &year, int &month, int &day)
{
    // Moves day 0 to 1 March of year 0, so a leap day ends its year.
    days += 719468;
    // An era is 400 years, after which the calendar repeats.
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March = 0. Day 0 of 1970 has dayOfYear 306, which gives index 10, January,
    // day 1.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the year that began the March before, hence the 1 added.
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

char *digits(char *out, int value, int count)
{
    // Filled from the right, with leading zeros; digits beyond count are lost.
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + count;
}

// Local minus UTC at a moment, in seconds, as the C library knows the zone; 0 where it cannot say.
long localOffsetSeconds(std::int64_t secondsSinceEpoch)
{
    const std::time_t t = std::time_t(secondsSinceEpoch);
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0 || gmtime_s(&utc, &t) != 0)
        return 0;
#else
    if (!localtime_r(&t, &local) || !gmtime_r(&t, &utc))
        return 0;
#endif
    // The two dates lie at most a day apart.
    int days = local.tm_yday - utc.tm_yday;
    // Across New Year tm_yday jumps by some 364 days, so the year decides the sign.
    if (local.tm_year != utc.tm_year)
        days = local.tm_year > utc.tm_year ? 1 : -1;
    return ((days * 24L + (local.tm_hour - utc.tm_hour)) * 60 + (local.tm_min - utc.tm_min)) * 60
        + (local.tm_sec - utc.tm_sec);
}

// The local time of msSinceEpoch, offset seconds from UTC, written at out.
char *writeLocal(char *out, std::int64_t msSinceEpoch, long offset)
{
    const std::int64_t seconds = floorDiv(msSinceEpoch, 1000);
    const int ms = int(msSinceEpoch - seconds * 1000);
    const std::int64_t local = seconds + offset;
    const std::int64_t days = floorDiv(local, 86400);
    const int secondOfDay = int(local - days * 86400);
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    out = digits(out, year, 4);
    *out++ = '-';
    out = digits(out, month, 2);
    *out++ = '-';
    out = digits(out, day, 2);
    *out++ = 'T';
    out = digits(out, secondOfDay / 3600, 2);
    *out++ = ':';
    out = digits(out, secondOfDay / 60 % 60, 2);
    *out++ = ':';
    out = digits(out, secondOfDay % 60, 2);
    *out++ = '.';
    out = digits(out, ms, 3);
    // Whole minutes of the offset, as ISO 8601 writes it; the seconds of a historical one are cut.
    const int offsetMinutes = int(offset / 60);
    // The sign is written apart, so -30 minutes becomes -00:30.
    const int minutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    *out++ = offsetMinutes < 0 ? '-' : '+';
    out = digits(out, minutes / 60, 2);
    *out++ = ':';
    return digits(out, minutes % 60, 2);
}

} // namespace

char *LocalTimeText::write(char *out, std::int64_t msSinceEpoch)
{
    const std::int64_t seconds = floorDiv(msSinceEpoch, 1000);
    const std::int64_t block = floorDiv(seconds, kBlockSeconds);
    // A new block refreshes the offset and the steady flag together.
    if (block != m_block) {
        m_block = block;
        m_offset = localOffsetSeconds(block * kBlockSeconds);
        // Compares the block's first and last second; if the offset changes between them, each
        // call looks up its own.
        m_blockSteady = localOffsetSeconds(block * kBlockSeconds + kBlockSeconds - 1) == m_offset;
    }
    return writeLocal(out, msSinceEpoch, m_blockSteady ? m_offset : localOffsetSeconds(seconds));
}

std::string localIsoTime(std::int64_t msSinceEpoch)
{
    // Holds no terminating zero, so the string is built by length; writeLocal() fills 29
    // characters.
    char text[LocalTimeText::kLength];
    writeLocal(text, msSinceEpoch, localOffsetSeconds(floorDiv(msSinceEpoch, 1000)));
    return std::string(text, sizeof text);
}
