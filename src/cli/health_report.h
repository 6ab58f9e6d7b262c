#pragma once

#include "master/bus_health.h"
#include "master/line_error_counts.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The bus health of a run, per station, as a table for standard error and as JSON for
// --stats-json. lineErrors: what the UART counted over the run, where its driver keeps counts.
// silentInOneLine: the stations that never gave a byte are summed up in one line (a scan asks
// hundreds of them); the JSON always has a row for each.
QStringList healthTable(const BusHealth &health, const std::optional<LineErrorCounts> &lineErrors,
                        bool silentInOneLine = false);
QByteArray healthJson(const BusHealth &health, const std::optional<LineErrorCounts> &lineErrors);

// The --stats-json file, opened before the run so that a name that cannot be written is
// refused before anything is sent, and written whole at its end. A regular file (or a new
// name) is replaced atomically; an existing device or pipe (/dev/stderr) is written as it is.
class StatsFile
{
public:
    explicit StatsFile(const QString &path);
    ~StatsFile();
    StatsFile(const StatsFile &) = delete;
    StatsFile &operator=(const StatsFile &) = delete;

    // False, with the reason, when the file cannot be written.
    bool open(QString *error);
    bool write(const QByteArray &json, QString *error);

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_save;
    std::unique_ptr<QFile> m_direct;
};
