#pragma once

#include <QtGlobal>

// How long a reply may take to begin, from the moment the request was handed to the driver.
// The request takes its time on the wire; the sensor's turnaround runs from its end to the
// reply's first byte, and is never less than the 3.5 characters of silence by which the sensor
// knows the request has ended; that byte is on the wire for one character before the adapter
// has it, which may hold it for its latency timer.
struct ReplyDeadline
{
    // The wait for a silent address in a scan. Sensors of this kind answer 5 to 50 ms after a
    // request, some 100 ms and more: the few that answer within this are found at once, the
    // others by their late replies, which prove them there and have them asked again.
    static constexpr int DefaultTurnaroundMs = 5;

    qint32 baudRate = 9600;
    qint64 turnaroundNs = qint64(DefaultTurnaroundMs) * 1'000'000;
    qint64 adapterNs = 0;

    qint64 firstByteNs(int requestBytes) const;
    // The least any exchange costs the line: the request on the wire and the silence after
    // it. A scan's floor is this for every station asked.
    qint64 lineFloorNs(int requestBytes) const;
};
