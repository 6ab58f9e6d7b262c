#pragma once

#include <QtGlobal>

// How long a reply may take to begin, from the moment the request was handed to the driver.
// A sensor hears a request whole only once the line has been silent for 3.5 characters after
// it; it then takes its own turnaround before its first byte goes out, and that byte is on the
// wire for one character before the adapter has it, which may hold it for its latency timer.
// A station whose first byte is overdue is silent: waiting any longer tells nothing more.
struct ReplyDeadline
{
    // The sensor's own time beyond the 3.5 characters it must keep first: enough for a slow
    // sensor of this kind, which answers within a millisecond of hearing the frame end.
    static constexpr int DefaultTurnaroundMs = 1;

    qint32 baudRate = 9600;
    qint64 turnaroundNs = qint64(DefaultTurnaroundMs) * 1'000'000;
    qint64 adapterNs = 0;

    qint64 firstByteNs(int requestBytes) const;
    // The least any exchange costs the line: the request on the wire and the silence after
    // it. A scan's floor is this for every station asked.
    qint64 lineFloorNs(int requestBytes) const;
};
