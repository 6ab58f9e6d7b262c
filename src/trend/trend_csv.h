#pragma once

#include <QString>

class TrendRing;

// The readings the ring holds, oldest first, as "time,station,lux" lines (CR LF ends each line,
// as RFC 4180 has it): local ISO 8601 time with milliseconds and offset, the station that
// answered, the value shown in txtValue(0). Gaps have no line; the sensor's error value is
// written as it came (65535).
QByteArray trendCsv(const TrendRing &ring);

// Replaces the file whole, as comm.set is replaced: on failure the old file stays as it was,
// the function returns false and *error (when given) holds the reason. Only a regular file or
// a name not yet taken is written (through a link, the file the link names): a save renames
// its new file over the name, which would put a regular file in place of a FIFO, a device or
// a socket that some other program uses.
bool writeTrendCsv(const QString &path, const TrendRing &ring, QString *error = nullptr);
// The same for any content the trend exports (its picture).
bool writeTrendFile(const QString &path, const QByteArray &content, QString *error = nullptr);
