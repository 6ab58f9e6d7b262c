#pragma once

#include "serial/line_link.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>

// A serial line for a master that waits for its replies in place: opened by device path at
// a rate, 8N1, with the reason when it cannot be opened. One thread; no event loop needed.
class SerialLine : public LineLink
{
public:
    enum class OpenFailure { None, Missing, InUse, Permission, NotSerial, Other };

    SerialLine() = default;
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    // OpenFailure::None when the line is open; otherwise why not, and the system's words in
    // *detail.
    OpenFailure open(const QString &device, qint32 baudRate, QString *detail = nullptr);
    // False once the device has gone away (an adapter unplugged, a pseudo-terminal closed).
    bool isLost() const override { return m_lost; }

    // The open line's descriptor, for the driver's own requests (low latency, error counts);
    // -1 while closed, and on a system without descriptors (Windows' handles take none of them).
    int handle() const
    {
#ifdef Q_OS_UNIX
        return m_port.isOpen() ? int(m_port.handle()) : -1;
#else
        return -1;
#endif
    }

    // A new rate on the open line, for what is sent and received from now on.
    bool setBaudRate(qint32 baudRate) override { return m_port.isOpen() && !m_lost && m_port.setBaudRate(baudRate); }

    bool write(const QByteArray &bytes) override;
    QByteArray read(QDeadlineTimer deadline) override;

private:
    QSerialPort m_port;
    bool m_lost = false;
};
