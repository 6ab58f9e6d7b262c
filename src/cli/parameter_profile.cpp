/*
 * Converts parameter profiles between JSON text and register values. readProfileFile() limits the
 * size and passes the bytes to parseProfile(), which finds each row by its key and has
 * parameterValue() check and encode the number; profileJson() goes the other way. Both directions
 * take their keys from profileKey(), so what is written can be read back. Once the text is known
 * to be a JSON object, faults are collected and reported together.
 */
#include "cli/parameter_profile.h"

#include "cli/parameter_arguments.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

namespace {

const QString FormatKey = QStringLiteral("format");
const QString FormatName = QStringLiteral("kv4730-profile");
const QString VersionKey = QStringLiteral("version");
const QString ParametersKey = QStringLiteral("parameters");

// Takes a row's one key only: a named row is not found by its number here, although get and set
// accept both. So no row can appear under two different keys in one profile.
std::optional<int> rowOfKey(const QString &key)
{
    for (int row = 0; row < ParameterRowCount; ++row) {
        if (key == profileKey(row))
            return row;
    }
    return std::nullopt;
}

QString rowKeys()
{
    QStringList keys;
    for (int row = 0; row < ParameterRowCount; ++row)
        keys += profileKey(row);
    return keys.join(QStringLiteral(", "));
}

} // namespace

QString profileKey(int row)
{
    const std::string_view name = parameterRows().at(std::size_t(row)).name;
    return name.empty() ? QString::number(row) : QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString parameterValueText(int row, std::uint16_t value)
{
    return QString::fromStdString(parameterText(row, value));
}

std::optional<ParameterProfile> parseProfile(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Text that does not parse has no keys to check, so this fault and the next are reported
    // alone.
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("a profile is a JSON object");
        return std::nullopt;
    }
    const QJsonObject top = document.object();
    QStringList faults;
    for (const QString &key : top.keys()) {
        if (key != FormatKey && key != VersionKey && key != ParametersKey)
            faults += QStringLiteral("unknown key \"%1\" (a profile holds %2, %3 and %4)").arg(key, FormatKey, VersionKey, ParametersKey);
    }
    // A missing key yields an undefined value, which differs from the name too, so absent and
    // wrong give the same fault.
    if (top.value(FormatKey) != FormatName)
        faults += QStringLiteral("\"%1\" must be \"%2\"").arg(FormatKey, FormatName);
    // The version must be a JSON number equal to ProfileVersion: 1 and 1.0 pass, while 1.5 and the
    // string "1" are refused.
    if (!top.value(VersionKey).isDouble() || top.value(VersionKey).toDouble() != ProfileVersion)
        faults += top.contains(VersionKey)
            ? QStringLiteral("version %1 is not known; this program reads version %2")
                  .arg(top.value(VersionKey).toVariant().toString()).arg(ProfileVersion)
            : QStringLiteral("\"%1\" is missing (this program reads version %2)").arg(VersionKey).arg(ProfileVersion);
    if (!top.value(ParametersKey).isObject())
        faults += QStringLiteral("\"%1\" must be an object of rows (%2)").arg(ParametersKey, rowKeys());

    // Rows the JSON does not mention stay nullopt, which profileChanges() takes as nothing to
    // change.
    ParameterProfile profile;
    // toObject() gives an empty object when the value is missing or of another type, so the loop
    // does not run and only the fault above is reported.
    const QJsonObject rows = top.value(ParametersKey).toObject();
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const std::optional<int> row = rowOfKey(it.key());
        if (!row) {
            faults += QStringLiteral("unknown parameter \"%1\" (the rows are %2)").arg(it.key(), rowKeys());
            continue;
        }
        if (!it.value().isDouble()) {
            faults += QStringLiteral("%1: the value must be a number").arg(it.key());
            continue;
        }
        // The shortest text that reads back as the same double: what the operator wrote.
        const QString text = QString::number(it.value().toDouble(), 'g', QLocale::FloatingPointShortest);
        QString valueError;
        // The number goes through the same check as the argument of set: 1.2500 in the file
        // arrives here as "1.25".
        if (const std::optional<std::uint16_t> value = parameterValue(*row, text, &valueError))
            profile.registers[std::size_t(*row)] = *value;
        else
            faults += QStringLiteral("%1: %2").arg(it.key(), valueError);
    }
    // One fault discards the whole profile, so the rows that did parse are never applied without
    // the others.
    if (!faults.isEmpty()) {
        *error = faults.join(u'\n');
        return std::nullopt;
    }
    return profile;
}

std::optional<ParameterProfile> readProfileFile(const QString &path, QString *error)
{
    QFile file(path);
    // A profile is a few hundred bytes; a larger file is no profile.
    constexpr qint64 MostBytes = 64 * 1024;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the profile %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Checked before readAll(), so a huge file is not loaded into memory. A file of exactly 65536
    // bytes still passes.
    if (file.size() > MostBytes) {
        *error = QStringLiteral("the profile %1 is larger than a profile can be (%2 bytes at most)").arg(path).arg(MostBytes);
        return std::nullopt;
    }
    QString fault;
    std::optional<ParameterProfile> profile = parseProfile(file.readAll(), &fault);
    // Each fault is on a line of its own; the replacement indents them all under the heading, not
    // just the first.
    if (!profile)
        *error = QStringLiteral("the profile %1 is refused:\n  %2").arg(path, fault.replace(u'\n', QStringLiteral("\n  ")));
    return profile;
}

QByteArray profileJson(const ParameterRegisters &registers)
{
    // Written by hand to keep the table's order of rows, which a QJsonObject would sort.
    QString text = QStringLiteral("{\n  \"%1\": \"%2\",\n  \"%3\": %4,\n  \"%5\": {\n")
                       .arg(FormatKey, FormatName, VersionKey).arg(ProfileVersion).arg(ParametersKey);
    // JSON allows no comma after the last member, hence the test on row + 1. The values stand
    // without quotes because parseProfile() refuses strings.
    for (int row = 0; row < ParameterRowCount; ++row)
        text += QStringLiteral("    \"%1\": %2%3\n")
                    .arg(profileKey(row), parameterValueText(row, registers[std::size_t(row)]),
                         row + 1 < ParameterRowCount ? QStringLiteral(",") : QString());
    text += QStringLiteral("  }\n}\n");
    return text.toUtf8();
}
