#include "outputs/influx_row.h"

#include "outputs/reading.h"

std::optional<QByteArray> influxRow(const Reading &reading)
{
    if (!reading.lux)
        return std::nullopt;
    // The line protocol's default precision is nanoseconds; the reading's time is known to the
    // millisecond.
    return "kv4730,station=" + QByteArray::number(reading.station) + " lux=" + QByteArray::number(*reading.lux)
        + "i " + QByteArray::number(reading.msSinceEpoch) + "000000";
}
