#pragma once

#include <QByteArray>
#include <QString>

#include <termios.h>

// A fresh pseudo-terminal pair for one test: the program opens the slave side by path, the
// test plays the far end on the master side. Closing the master is a hang-up.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Sends bytes from the far end; true when all of them went.
    bool write(const QByteArray &bytes);
    // Sends total bytes from the far end, pattern over and over, as fast as the program's side
    // takes them. The event loop runs meanwhile, so the program keeps reading; returns once
    // every byte went and the program's side holds none unread, or once the line is gone.
    // The bytes sent.
    qint64 stream(qint64 total, const QByteArray &pattern);
    // Bytes the line holds that the program's side has not read yet.
    int unreadByProgram() const;
    // Everything the program has sent so far (reads what has come since, without waiting).
    QByteArray received();
    // The line settings the program's side has now (baud rate, character size, parity).
    bool lineSettings(termios *settings) const;
    // The far end goes away: the program's side sees a hang-up.
    void hangUp();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QByteArray m_received;
};
