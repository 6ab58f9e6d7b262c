/*
 * Derives line times in whole nanoseconds from the character time, which is rounded down.
 */
#include "modbus/line_timing.h"

#include <algorithm>

std::int64_t characterNs(std::int32_t baudRate)
{
    // A rate of 0 or less counts as 1, avoiding division by zero.
    return 10 * 1'000'000'000LL / std::max<std::int32_t>(baudRate, 1);
}

std::int64_t frameSilenceNs(std::int32_t baudRate)
{
    if (baudRate > 19200)
        return 1'750'000;
    return characterNs(baudRate) * 7 / 2;
}

std::int64_t wireNs(std::int32_t baudRate, int bytes)
{
    return characterNs(baudRate) * bytes;
}
