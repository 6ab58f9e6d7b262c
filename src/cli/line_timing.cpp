/*
 * Works out the time-out in nanoseconds; adding 999'999 before the division rounds up, so 27.1 ms
 * gives 28.
 */
#include "cli/line_timing.h"

int scanTimeoutMs(qint32 baudRate)
{
    return int((wireNs(baudRate, 7) + 20'000'000 + 999'999) / 1'000'000);
}
