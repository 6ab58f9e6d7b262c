/*
 * Turns commissioning results into CSV or JSON lines and appends them to a record that may already
 * hold earlier ones. Opening first scans the existing content, which checks a CSV header and
 * recovers the last address given out; appending then keeps that address current in memory. One
 * column list supplies the header, the expected field count and the positions the scan reads, so
 * the code that builds a CSV line has to put its fields in that same order.
 */
#include "cli/commission_record.h"

#include "cli/reading_time.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

const QString KindCommission = QStringLiteral("commission");
const QString NewAddressKey = QStringLiteral("new_address");
const QString KindKey = QStringLiteral("kind");

// The parameter names sit between new_address and lux, so a change in the number or naming of rows
// changes the header, and a CSV record with the former header is then refused on opening.
QStringList columns()
{
    QStringList names{QStringLiteral("time"), KindKey, QStringLiteral("old_address"), NewAddressKey};
    for (int row = 0; row < ParameterRowCount; ++row)
        names += profileKey(row);
    names << QStringLiteral("lux") << QStringLiteral("reference") << QStringLiteral("outcome") << QStringLiteral("failure");
    return names;
}

// Quotes only where the text needs it, doubling the quotes inside: a,"b" is written as "a,""b""",
// while plain text passes unchanged.
QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// One CSV line's fields, quotes undone (RFC 4180, without line breaks within a field).
QStringList csvFields(const QString &line)
{
    // Starting with one empty field makes a line with three separating commas yield four fields,
    // even when the last is empty.
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // Tested before the single quote below: inside quotes a doubled quote stands for one
        // character, so "a""b" reads as a"b. Taken singly, the pair would close and reopen the
        // quoting and the character would be lost.
        if (quoted && c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
            fields.last() += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields += QString();
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

QString number(double value)
{
    // The fewest digits that still read back as the same double, so 0.1 is written as 0.1 and no
    // precision is lost.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

std::optional<RecordFormat> recordFormatOf(const QString &path, const QString &given, QString *error)
{
    if (const std::optional<RecordFormat> chosen = chosenWord(RecordFormatWords, given))
        return chosen;
    // A word that was given but names no format is an error, even when the extension would have
    // settled the matter.
    if (!given.isEmpty()) {
        *error = refusedWord(QStringLiteral("record-format"), choiceWords(RecordFormatWords), given);
        return std::nullopt;
    }
    // Takes the text after the last dot in lower case, so job.2.CSV counts as csv.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return RecordFormat::Csv;
    if (suffix == QLatin1String("jsonl") || suffix == QLatin1String("ndjson") || suffix == QLatin1String("json"))
        return RecordFormat::JsonLines;
    *error = QStringLiteral("the record %1: its extension says neither CSV (.csv) nor JSON lines (.jsonl); "
                            "give --record-format csv or jsonl").arg(path);
    return std::nullopt;
}

bool RecordFile::open(QString *error, bool dry)
{
    QFile existing(m_path);
    // Assumed until a matching header is found, which covers a file that is absent, empty or holds
    // just blank lines.
    m_headerNeeded = true;
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the record %1: %2").arg(m_path, existing.errorString());
            return false;
        }
        const QStringList header = columns();
        const int kindAt = int(header.indexOf(KindKey));
        const int newAt = int(header.indexOf(NewAddressKey));
        bool first = true;
        while (!existing.atEnd()) {
            // Trimming removes the line end, which would otherwise make the header comparison
            // below fail.
            const QString line = QString::fromUtf8(existing.readLine()).trimmed();
            if (line.isEmpty())
                continue;
            if (m_format == RecordFormat::Csv && first) {
                first = false;
                if (line != header.join(u',')) {
                    *error = QStringLiteral("the record %1 is not a CSV record of this program (its first line is not "
                                            "\"%2\"): give another file").arg(m_path, header.join(u','));
                    return false;
                }
                m_headerNeeded = false;
                continue;
            }
            // A line cut short by a crash tells nothing, and is passed over.
            QString kind, given;
            if (m_format == RecordFormat::Csv) {
                const QStringList fields = csvFields(line);
                // The count matches because the writer emits empty fields for absent values; a
                // line with any other count is skipped.
                if (fields.size() != header.size())
                    continue;
                kind = fields.at(kindAt);
                given = fields.at(newAt);
            } else {
                // Text that does not parse gives an empty object, hence an empty kind, and fails
                // the test below without an error.
                const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
                kind = object.value(KindKey).toString();
                // JSON null becomes an empty string here, so both formats share one test for a
                // missing address.
                given = object.value(NewAddressKey).isDouble() ? QString::number(object.value(NewAddressKey).toInt()) : QString();
            }
            // Later lines overwrite earlier ones: after a commission with address 12, a refused
            // one with no address and a calibration, 12 still stands.
            if (kind == KindCommission && !given.isEmpty())
                m_lastGiven = given.toInt();
        }
        if (m_format == RecordFormat::Csv && first)
            m_headerNeeded = true;
    }
    if (dry)
        return true;
    if (!m_lines.open(m_path, error))
        return false;
    if (m_headerNeeded && m_format == RecordFormat::Csv) {
        if (!m_lines.append(columns().join(u',').toUtf8(), error))
            return false;
        m_headerNeeded = false;
    }
    return true;
}

QByteArray RecordFile::line(const JobRecord &r) const
{
    const QString time = readingTime(r.timeMs, TimeStyle::Rfc3339);
    if (m_format == RecordFormat::Csv) {
        QStringList fields{time, r.kind, QString::number(r.oldAddress), r.newAddress ? QString::number(r.newAddress) : QString()};
        // Without register values the row fields are still added, as empty ones; leaving them out
        // would shift lux and what follows, and the scan in open would skip the line.
        for (int row = 0; row < ParameterRowCount; ++row)
            fields += r.rows ? parameterValueText(row, (*r.rows)[std::size_t(row)]) : QString();
        // Only the failure text goes through quoting, so kind and outcome must hold no comma,
        // quote or line break.
        fields << (r.lux ? number(*r.lux) : QString()) << (r.reference ? number(*r.reference) : QString()) << r.outcome
               << csvField(r.failure);
        return fields.join(u',').toUtf8();
    }
    QJsonObject object{{QStringLiteral("time"), time}, {KindKey, r.kind}, {QStringLiteral("old_address"), r.oldAddress}};
    // An absent value is stored as null rather than left out, so the key is present in each line.
    object.insert(NewAddressKey, r.newAddress ? QJsonValue(r.newAddress) : QJsonValue());
    if (r.rows) {
        QJsonObject rows;
        // Goes through the same text as the CSV field, so both formats carry the value with the
        // same rounding.
        for (int row = 0; row < ParameterRowCount; ++row)
            rows.insert(profileKey(row), parameterValueText(row, (*r.rows)[std::size_t(row)]).toDouble());
        object.insert(QStringLiteral("parameters"), rows);
    } else {
        object.insert(QStringLiteral("parameters"), QJsonValue());
    }
    object.insert(QStringLiteral("lux"), r.lux ? QJsonValue(*r.lux) : QJsonValue());
    object.insert(QStringLiteral("reference"), r.reference ? QJsonValue(*r.reference) : QJsonValue());
    object.insert(QStringLiteral("outcome"), r.outcome);
    object.insert(QStringLiteral("failure"), r.failure);
    // Compact output has no line breaks, which the line-by-line scan in open relies on.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool RecordFile::append(const JobRecord &record, QString *error)
{
    if (!m_lines.append(line(record), error))
        return false;
    // Reached only once the line was accepted, so a failed append leaves the last address as it
    // was.
    if (record.kind == KindCommission && record.newAddress)
        m_lastGiven = record.newAddress;
    return true;
}
