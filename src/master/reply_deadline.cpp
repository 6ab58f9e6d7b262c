#include "master/reply_deadline.h"

#include "modbus/line_timing.h"

qint64 ReplyDeadline::firstByteNs(int requestBytes) const
{
    return wireNs(baudRate, requestBytes) + frameSilenceNs(baudRate) + turnaroundNs + characterNs(baudRate) + adapterNs;
}

qint64 ReplyDeadline::lineFloorNs(int requestBytes) const
{
    return wireNs(baudRate, requestBytes) + frameSilenceNs(baudRate);
}
