#pragma once

#include "master/outcome_counts.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The lux register's top value is the sensor's own word for "no valid reading" (nothing
// measured, or light beyond its range), not a light level: no output shows it as lux.
inline constexpr std::uint16_t NoValidReading = 65535;

// One query of one station as the outputs see it: its lux, or why there is none.
struct Reading
{
    qint64 msSinceEpoch = 0;
    QString time;                       // as the watch writes it (its --time style)
    int station = 1;
    std::optional<std::uint16_t> lux;   // none: the station did not answer, or sent NoValidReading
    bool answered = false;              // the station answered (with lux, or with NoValidReading)
    QString error;                      // why there is no lux, in the operator's words
};

// The exchange counters of one station for the whole run: the master's own record of outcome
// counts, which the bus health table prints. replySeconds holds the reply
// times the table took since the station's last hand-over (answers and exception replies,
// request handed over to its last byte), for the exporter's histogram.
struct StationHealth
{
    int station = 1;
    OutcomeCounts outcomes;
    qint64 droppedLateBytes = 0;
    std::vector<double> replySeconds;
};
