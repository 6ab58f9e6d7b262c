#pragma once

#include <QByteArray>
#include <QString>

#ifndef Q_OS_UNIX
#include <QFile>
#endif

// Where a log's lines go: a file, a pipe, a FIFO, a terminal. The window's one thread writes
// them, so the output must never hold it: opening does not wait (a FIFO without a reader is
// refused, where a plain open would wait for one), and a write takes what the output accepts
// at once, and no more (a slow reader loses lines, the window loses no time).
//
// A regular file always accepts at once, so it gets every byte, appended (never truncated),
// as each write happens. A pipe takes a line of up to PIPE_BUF bytes whole or not at all; a
// longer line can be cut where the pipe is full, and the next write then ends the cut line
// first, so that the reader's next line starts whole.
class LineOutput
{
public:
    LineOutput() = default;
    ~LineOutput();
    LineOutput(const LineOutput &) = delete;
    LineOutput &operator=(const LineOutput &) = delete;

    // False, with the reason in *error, when path cannot be opened for appending now.
    bool open(const QString &path, QString *error);
    bool isOpen() const;
    void close();

    // The bytes of text that went out (all, some or none of them), or -1 when the output
    // failed (a reader gone, a full disk), the reason then in errorString().
    qint64 write(const QByteArray &text);
    QString errorString() const { return m_error; }

private:
#ifdef Q_OS_UNIX
    int m_fd = -1;
    bool m_regular = false;
    bool m_midLine = false; // the last write cut a line short
#else
    QFile m_file;
#endif
    QString m_error;
};
