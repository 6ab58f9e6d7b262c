/*
 * Turns a reading into one line of output in a format chosen by name. One constant table ties each
 * name to its help, header and row function, and the lookup, the lists of names and the help text
 * are all read from it, so they cannot disagree. A caller finds an entry, then calls its row
 * pointer with the reading and the settings.
 */
#include "outputs/row_formats.h"

#include "outputs/influx_row.h"
#include "outputs/json_row.h"
#include "outputs/plant_outputs.h"
#include "outputs/reading.h"

#include <QStringList>

namespace {

QByteArray separated(const Reading &reading, char separator)
{
    // Without lux the last field is empty but its separator stays: station 3 missed at 12:00:00
    // gives "12:00:00,3," in csv.
    const QByteArray lux = reading.lux ? QByteArray::number(*reading.lux) : QByteArray();
    return reading.time.toUtf8() + separator + QByteArray::number(reading.station) + separator + lux;
}

std::optional<QByteArray> plainRow(const Reading &reading, const OutputSettings &)
{
    return separated(reading, ' ');
}

std::optional<QByteArray> csvRow(const Reading &reading, const OutputSettings &)
{
    return separated(reading, ',');
}

std::optional<QByteArray> jsonLine(const Reading &reading, const OutputSettings &)
{
    return jsonRow(reading);
}

std::optional<QByteArray> influxLine(const Reading &reading, const OutputSettings &settings)
{
    return influxRow(reading, settings.influx);
}

std::optional<QByteArray> noRow(const Reading &, const OutputSettings &)
{
    return std::nullopt;
}

// The order matters: entry 0 is the default, and the help and the names are listed in this order.
// An entry that leaves out the last value is not for programs.
constexpr RowFormat Formats[] = {
    {"plain", "plain (default: time station lux)", "", plainRow},
    {"csv", "csv (as --csv)", "time,station,lux", csvRow},
    {"json", "json (one object per line, \"lux\":null and \"error\" when missed)", "", jsonLine, true},
    {"influx", "influx (InfluxDB line protocol, nothing when missed)", "", influxLine, true},
    {"none", "none", "", noRow},
};

QString listed(const QStringList &words)
{
    // Fewer than two words have no last pair to put "or" between, and last() must not be called on
    // an empty list.
    if (words.size() < 2)
        return words.join(QString());
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + words.last();
}

QString namesOf(bool onlyForPrograms)
{
    QStringList names;
    for (const RowFormat &format : Formats) {
        if (!onlyForPrograms || format.forPrograms)
            names.append(QLatin1String(format.name));
    }
    return listed(names);
}

} // namespace

std::span<const RowFormat> rowFormats()
{
    return Formats;
}

const RowFormat &defaultRowFormat()
{
    return Formats[0];
}

// The match is exact, case included: "CSV" finds nothing. The pointer leads into the constant
// table, so it stays valid for the whole run.
const RowFormat *findRowFormat(const QString &name)
{
    for (const RowFormat &format : Formats) {
        if (name == QLatin1String(format.name))
            return &format;
    }
    return nullptr;
}

QString rowFormatNames()
{
    return namesOf(false);
}

QString programRowFormatNames()
{
    return namesOf(true);
}

QString rowFormatHelp()
{
    QStringList helps;
    for (const RowFormat &format : Formats)
        helps.append(QString::fromUtf8(format.help));
    return listed(helps) + u'.';
}
