#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct Reading;

// The series the rows go to: the measurement and the tags every row carries before its station,
// escaped as the line protocol requires.
class InfluxSeries
{
public:
    // The measurement, then KEY=VALUE tags as the operator gives them; none, with the reason
    // in error, when one cannot be written (empty, a control character, a key of station or
    // one that starts with _).
    static std::optional<InfluxSeries> make(const QString &measurement, const QStringList &tags, QString *error);

    const QByteArray &key() const { return m_key; }

private:
    QByteArray m_key = "kv4730";
};

// One reading in InfluxDB's line protocol, no newline: kv4730,station=1 lux=515i
// 1735637418123000000 (an integer field, the time in nanoseconds since the epoch). A missed
// reading, or one without a valid value (65535), is no point at all: nothing.
std::optional<QByteArray> influxRow(const Reading &reading, const InfluxSeries &series = {});
