#include "modbus/local_time.h"

#include <cstdio>
#include <ctime>

namespace {

bool brokenDown(std::time_t t, std::tm &local, std::tm &utc)
{
#ifdef _WIN32
    return localtime_s(&local, &t) == 0 && gmtime_s(&utc, &t) == 0;
#else
    return localtime_r(&t, &local) != nullptr && gmtime_r(&t, &utc) != nullptr;
#endif
}

// Local minus UTC of one instant, in seconds. The two dates lie at most a day apart.
long offsetSeconds(const std::tm &local, const std::tm &utc)
{
    int days = local.tm_yday - utc.tm_yday;
    if (local.tm_year != utc.tm_year)
        days = local.tm_year > utc.tm_year ? 1 : -1;
    return ((days * 24L + (local.tm_hour - utc.tm_hour)) * 60 + (local.tm_min - utc.tm_min)) * 60
        + (local.tm_sec - utc.tm_sec);
}

} // namespace

std::string localIsoTime(std::int64_t msSinceEpoch)
{
    std::int64_t seconds = msSinceEpoch / 1000;
    int ms = int(msSinceEpoch % 1000);
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    std::tm local{};
    std::tm utc{};
    if (!brokenDown(std::time_t(seconds), local, utc))
        return {};
    // Whole minutes of the offset, as ISO 8601 writes it; the seconds of a historical one are cut.
    const int offsetMinutes = int(offsetSeconds(local, utc) / 60);
    const int minutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms,
                  offsetMinutes < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}
