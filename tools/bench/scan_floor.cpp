/*
 * Adds up, address by address, the least time a full scan can take, turning wire times from ns
 * into ms.
 */
#include "scan_floor.h"

#include "modbus/line_timing.h"

namespace {
constexpr double SilentWaitMs = 5;
constexpr int RequestBytes = 8;
constexpr int ReplyBytes = 7;
}

double scanFloorMs(qint32 baud, const std::map<int, double> &turnaroundMs)
{
    const double requestMs = double(wireNs(baud, RequestBytes)) / 1e6;
    double floorMs = 0;
    for (int station = 1; station <= 247; ++station) {
        const auto sensor = turnaroundMs.find(station);
        // With an empty map this comes to 247 times the request plus 5 ms.
        floorMs += requestMs
            + (sensor == turnaroundMs.end() ? SilentWaitMs : sensor->second + double(wireNs(baud, ReplyBytes)) / 1e6);
    }
    return floorMs;
}
