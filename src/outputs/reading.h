#pragma once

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

// The exchange counters of one station for the whole run, as the bus health table counts
// them: every request sent ends in exactly one of the outcomes. replySeconds holds the reply
// times the table took since the station's last hand-over (answers and exception replies,
// request handed over to its last byte), for the exporter's histogram.
struct StationHealth
{
    int station = 1;
    std::uint64_t sent = 0;
    std::uint64_t answered = 0;
    std::uint64_t noReply = 0;
    std::uint64_t crcErrors = 0;
    std::uint64_t exceptions = 0;
    std::uint64_t malformed = 0;
    std::uint64_t droppedLateBytes = 0;
    std::vector<double> replySeconds;
};
