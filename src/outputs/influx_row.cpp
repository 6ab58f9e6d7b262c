#include "outputs/influx_row.h"

#include "outputs/reading.h"

#include <QStringList>

namespace {

// The line protocol escapes commas and spaces in a measurement, and commas, equal signs and
// spaces in tag keys and values, with a backslash. InfluxDB keeps any other backslash as it is,
// which is why a name cannot end in one: it would escape the separator after it. A line cannot
// carry a newline, nor any other control character.
QByteArray escaped(const QString &text, const QByteArray &special)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (special.contains(c))
            out += '\\';
        out += c;
    }
    return out;
}

QString fault(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("is empty");
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("holds a control character");
    }
    if (text.endsWith(u'\\'))
        return QStringLiteral("ends in a backslash, which the line protocol cannot carry there");
    return {};
}

} // namespace

std::optional<InfluxSeries> InfluxSeries::make(const QString &measurement, const QStringList &tags, QString *error)
{
    InfluxSeries series;
    if (const QString why = fault(measurement); !why.isEmpty()) {
        *error = QStringLiteral("--influx-measurement %1").arg(why);
        return std::nullopt;
    }
    series.m_key = escaped(measurement, ", ");
    for (const QString &tag : tags) {
        const qsizetype equals = tag.indexOf(u'=');
        const QString key = tag.left(equals);
        const QString value = equals < 0 ? QString() : tag.mid(equals + 1);
        QString why = equals < 0 ? QStringLiteral("is not KEY=VALUE") : fault(key);
        if (why.isEmpty() && !fault(value).isEmpty())
            why = QStringLiteral("has a value that ") + fault(value);
        // The rows' own tag, and the names InfluxDB keeps for itself.
        if (why.isEmpty() && (key == QLatin1String("station") || key.startsWith(u'_')))
            why = QStringLiteral("names a tag the rows keep for themselves (station, or one that starts with _)");
        if (!why.isEmpty()) {
            *error = QStringLiteral("--tag %1: %2").arg(tag, why);
            return std::nullopt;
        }
        series.m_key += ',' + escaped(key, ",= ") + '=' + escaped(value, ",= ");
    }
    return series;
}

std::optional<QByteArray> influxRow(const Reading &reading, const InfluxSeries &series)
{
    if (!reading.lux)
        return std::nullopt;
    // The line protocol's default precision is nanoseconds; the reading's time is known to the
    // millisecond.
    return series.key() + ",station=" + QByteArray::number(reading.station) + " lux=" + QByteArray::number(*reading.lux)
        + "i " + QByteArray::number(reading.msSinceEpoch) + "000000";
}
