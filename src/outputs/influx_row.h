#pragma once

#include <QByteArray>

#include <optional>

struct Reading;

// One reading in InfluxDB's line protocol, no newline: kv4730,station=1 lux=515i
// 1735637418123000000 (an integer field, the time in nanoseconds since the epoch). A missed
// reading is no point at all: nothing.
std::optional<QByteArray> influxRow(const Reading &reading);
