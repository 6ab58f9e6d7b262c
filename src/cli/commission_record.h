#pragma once

#include "cli/parameter_profile.h"
#include "cli/word_choice.h"
#include "storage/appended_lines.h"

#include <QString>

#include <optional>

// The record of a commissioning job: one line per sensor commissioned (or refused) and per
// calibration, as CSV with a header or as JSON lines. Columns, in this order:
//   time, kind (commission, calibrate), old_address, new_address, the parameter rows by their
//   profile keys (scale ... 5), lux, reference, outcome (OK, FAIL, REFUSED), failure
// An address the job did not give out (a refusal, a calibration) leaves new_address empty.
enum class RecordFormat { Csv, JsonLines };
// --record-format's words.
inline constexpr std::array<WordChoice<RecordFormat>, 2> RecordFormatWords{
    {{"csv", RecordFormat::Csv}, {"jsonl", RecordFormat::JsonLines}}};

struct JobRecord
{
    qint64 timeMs = 0;
    QString kind;
    int oldAddress = 0;
    int newAddress = 0;                      // 0: none given out
    std::optional<ParameterRegisters> rows;  // as read back
    std::optional<double> lux;               // the reading; a calibration's average after it
    std::optional<double> reference;         // a calibration's reference
    QString outcome;
    QString failure;
};

// "csv" or "jsonl" given, else by the file's extension (.csv; .jsonl, .ndjson, .json).
std::optional<RecordFormat> recordFormatOf(const QString &path, const QString &given, QString *error);

class RecordFile
{
public:
    RecordFile(QString path, RecordFormat format) : m_path(std::move(path)), m_format(format) {}

    // Reads what the file holds (a CSV file must have this program's header), then opens it
    // for appending unless dry; false with the reason. A dry one is only read, and never made.
    bool open(QString *error, bool dry = false);
    // The address the last commission record gave out; nullopt when none did.
    std::optional<int> lastAddressGiven() const { return m_lastGiven; }
    bool append(const JobRecord &record, QString *error);
    QString path() const { return m_path; }

private:
    QByteArray line(const JobRecord &record) const;

    QString m_path;
    RecordFormat m_format;
    AppendedLines m_lines;
    bool m_headerNeeded = false;
    std::optional<int> m_lastGiven;
};
