#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// The rates the window offers for the sensor, slowest first: what `all` scans.
inline const std::vector<qint32> &sensorRates()
{
    static const std::vector<qint32> rates{4800, 9600, 14400, 19200};
    return rates;
}

// "all" or a list of rates ("9600,19200"), each from 300 to 115200, in the order given, each once.
std::optional<std::vector<qint32>> parseRateList(const QString &text, QString *error);
