#include "serial/line_settings.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/file.h>
#endif

namespace {

// QSerialPort's own buffer would otherwise grow for as long as nobody reads it. At this bound
// it stops reading, and the line's bytes wait in the tty layer (which holds as many) or are
// lost there. Far more than any Modbus RTU frame (256 bytes).
constexpr qint64 ReadBufferSize = 4096;

} // namespace

void setUpSensorLine(QSerialPort &port, const QString &device, qint32 baudRate)
{
    port.setReadBufferSize(ReadBufferSize);
    port.setPortName(lockedDeviceName(device));
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

bool meansLineLoss(QSerialPort::SerialPortError error)
{
    // A hang-up shows as a failed read (EIO, or a read of 0 bytes that Qt reports as a read
    // error) or as a vanished device; a write to a hung-up line fails the same way.
    return error == QSerialPort::ReadError || error == QSerialPort::ResourceError
        || error == QSerialPort::WriteError;
}

QString lockedDeviceName(const QString &device)
{
#ifdef Q_OS_UNIX
    // QSerialPort takes a name that starts with none of these as one in /dev ("ttyUSB0").
    const bool isPath = device.startsWith(u'/') || device.startsWith(QLatin1String("./"))
        || device.startsWith(QLatin1String("../"));
    const QString canonical = QFileInfo(isPath ? device : QStringLiteral("/dev/") + device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
#else
    // "COMn" is the system's own name of the device.
    return device;
#endif
}

bool lockOpenLine(QSerialPort &port)
{
#ifdef Q_OS_UNIX
    int result = 0;
    do {
        result = ::flock(int(port.handle()), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // Only a lock held elsewhere refuses the port; a device that cannot be locked at all is
    // used as before.
    return result == 0 || errno != EWOULDBLOCK;
#else
    // Windows opens a port for one program only.
    Q_UNUSED(port);
    return true;
#endif
}
