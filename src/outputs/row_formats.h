#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>

struct OutputSettings;
struct Reading;

// The formats of the rows a watch writes on standard output, one entry each: its name as
// --format takes it, its part of --format's help, the header line written before the first
// row (empty: none), the row of a reading, no newline (nothing: the reading writes no row), and
// whether it is meant for other programs to read rather than for a person.
// A new format is one entry of rowFormats() and its row function.
struct RowFormat
{
    const char *name;
    const char *help;
    const char *header;
    std::optional<QByteArray> (*row)(const Reading &reading, const OutputSettings &settings);
    bool forPrograms = false;
};

// Every format, in the order --format's help gives them; the first is the default.
std::span<const RowFormat> rowFormats();
const RowFormat &defaultRowFormat();
// The format of that name; nullptr for none.
const RowFormat *findRowFormat(const QString &name);
// The names, as a sentence lists them: "plain, csv, json, influx or none".
QString rowFormatNames();
// The names of the formats meant for programs, listed the same way: "json or influx".
QString programRowFormatNames();
// --format's help: each format's own, listed the same way, and a full stop.
QString rowFormatHelp();
