#pragma once

#include "master/line_error_counts.h"
#include "master/low_latency.h"

#include <QString>

#include <optional>

class FrameTrace;
class SerialLine;

// What the program makes of the line it opened: low latency asked of the driver, the adapter
// allowance found (or the operator's --adapter-latency), and the UART's error counts at the
// start, so that the run's own can be told at its end. -v says what was granted and found.
struct LineTuning
{
    int adapterMs = 0;
    std::optional<LineErrorCounts> errorsAtStart;
    LowLatency lowLatency;

    // The UART's errors since the start; none where the driver keeps no counts.
    std::optional<LineErrorCounts> errorsSinceStart(const SerialLine &line) const;
    // Low latency off again where it was off before.
    void restore(const SerialLine &line) const;
};

LineTuning tuneLine(const SerialLine &line, const QString &device, std::optional<int> adapterMs, const FrameTrace &log);
