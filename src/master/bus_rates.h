#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// The rates the window offers for the sensor, slowest first: what `all` scans.
inline const std::vector<qint32> &sensorRates()
{
    static const std::vector<qint32> rates{4800, 9600, 14400, 19200};
    return rates;
}

// The rates serial adapters commonly offer, slowest first: what --baud's completion offers
// (it takes any rate from 300 to 115200).
inline const std::vector<qint32> &commonRates()
{
    static const std::vector<qint32> rates{300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
    return rates;
}

// The rates as words: "4800", "9600", ...
QStringList rateWords(const std::vector<qint32> &rates);

// "all" or a list of rates ("9600,19200"), each from 300 to 115200, in the order given, each once.
std::optional<std::vector<qint32>> parseRateList(const QString &text, QString *error);
