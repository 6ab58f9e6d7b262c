#pragma once

#include "app/line_output.h"

#include <QObject>

#include <string>

class CommControl;

// --log-frames FILE: one line for every frame sent, every read of received bytes, every
// bytes dropped unread and every serial event other than a receive, for integrators who
// follow the line with tail -f. Lines are appended and written one by one, unbuffered: the
// file is never truncated, and each line is in it as soon as it happens.
//
//   2026-12-31T09:30:18.123+08:00 TX 01 03 00 00 00 01 84 0A
//   2026-12-31T09:30:18.141+08:00 RX 01 03 02 01 F4 B8 53
//   2026-12-31T09:30:19.002+08:00 DROP 01 83 02 C0 F1
//   2026-12-31T09:30:20.517+08:00 EVENT 5 line lost
//
// Each line comes from frameLine (or logLine), as the command line's and the virtual sensor's
// do: the bytes with one blank between them and none after the last.
//
// A log is an aid, never a reason for the window to stop or wait. Lines that a slow reader's
// pipe cannot take at once are dropped, and the next line that gets through comes after a
// count of them, with its time:
//
//   2026-12-31T09:30:21.004+08:00 LOST 12 lines
//
// A write that fails (the reader gone, a full disk) ends the log, with one line on stderr.
class FrameLog : public QObject
{
public:
    explicit FrameLog(QObject *parent = nullptr);

    // False, with the reason in *error, when the file cannot be opened for appending.
    bool open(const QString &path, QString *error);
    void attach(CommControl &comm);

private:
    void writeFrame(const char *direction, const QByteArray &bytes);
    void writeLine(qint64 atMs, const std::string &line);

    QString m_path;
    LineOutput m_output;
    qint64 m_lost = 0; // lines dropped since the last that got through
};
