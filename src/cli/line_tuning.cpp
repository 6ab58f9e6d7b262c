/*
 * Prepares an opened line for a run and keeps what is needed to undo and account for it
 * afterwards. tuneLine() comes first; its result then serves errorsSinceStart() and restore(),
 * which need the same line still open.
 */
#include "cli/line_tuning.h"

#include "master/frame_trace.h"
#include "master/adapter_allowance.h"
#include "master/low_latency.h"
#include "serial/serial_line.h"

std::optional<LineErrorCounts> LineTuning::errorsSinceStart(const SerialLine &line) const
{
    const std::optional<LineErrorCounts> now = readLineErrorCounts(line.handle());
    // A difference needs both readings; if either is missing, none is reported instead of a false
    // zero.
    if (!now || !errorsAtStart)
        return std::nullopt;
    return *now - *errorsAtStart;
}

void LineTuning::restore(const SerialLine &line) const
{
    restoreLatency(line.handle(), lowLatency);
}

LineTuning tuneLine(const SerialLine &line, const QString &device, std::optional<int> adapterMs, const FrameTrace &log)
{
    LineTuning tuning;
    tuning.lowLatency = requestLowLatency(line.handle());
    const LowLatency &low = tuning.lowLatency;
    if (low.asked) {
        log.event(low.granted ? QStringLiteral("low latency granted by the driver")
                              : QStringLiteral("low latency refused by the driver (%1); the line works as it is").arg(low.detail));
    }
    if (adapterMs) {
        tuning.adapterMs = *adapterMs;
        log.event(QStringLiteral("adapter allowance %1 ms (--adapter-latency)").arg(*adapterMs));
    } else {
        // Depends on the low latency request above: whether it was granted goes into the search
        // for the allowance.
        const AdapterAllowance found = findAdapterAllowance(device, low.granted);
        tuning.adapterMs = found.ms;
        log.event(QStringLiteral("adapter allowance %1 ms: %2").arg(found.ms).arg(found.source));
    }
    tuning.errorsAtStart = readLineErrorCounts(line.handle());
    return tuning;
}
