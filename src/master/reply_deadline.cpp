/*
 * Adds up the stages an exchange must pass through, in nanoseconds.
 */
#include "master/reply_deadline.h"

#include "modbus/line_timing.h"

#include <algorithm>

qint64 ReplyDeadline::firstByteNs(int requestBytes) const
{
    // Silence overlaps turnaround, so only the longer counts: 8 bytes at 9600 baud give 8.33 + 5 +
    // 1.04 ms.
    return wireNs(baudRate, requestBytes) + std::max<qint64>(turnaroundNs, frameSilenceNs(baudRate)) + characterNs(baudRate) + adapterNs;
}

qint64 ReplyDeadline::lineFloorNs(int requestBytes) const
{
    return wireNs(baudRate, requestBytes) + frameSilenceNs(baudRate);
}
