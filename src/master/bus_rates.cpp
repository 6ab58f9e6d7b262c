/*
 * Turns a comma-separated rate option into numbers, and numbers back into words. One bad part
 * fails the whole list, and only then is error written, so it must not be null.
 */
#include "master/bus_rates.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

std::optional<std::vector<qint32>> parseRateList(const QString &text, QString *error)
{
    if (text.trimmed() == QLatin1String("all"))
        return sensorRates();
    // Six digits at most keep toInt() from overflowing. An empty part, as after the comma in
    // "9600,", does not match, becomes 0 and fails the range check below.
    static const QRegularExpression rate(QStringLiteral("^\\s*([0-9]{3,6})\\s*$"));
    std::vector<qint32> rates;
    for (const QString &part : text.split(u',')) {
        const QRegularExpressionMatch m = rate.match(part);
        const qint32 value = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (value < 300 || value > 115200) {
            *error = QStringLiteral("--bauds takes all or a list of rates from 300 to 115200 (9600,19200), not \"%1\"").arg(text);
            return std::nullopt;
        }
        if (std::find(rates.begin(), rates.end(), value) == rates.end())
            rates.push_back(value);
    }
    return rates;
}

QStringList rateWords(const std::vector<qint32> &rates)
{
    QStringList words;
    for (const qint32 rate : rates)
        words += QString::number(rate);
    return words;
}
