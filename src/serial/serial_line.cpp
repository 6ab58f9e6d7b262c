#include "serial/serial_line.h"

#include "serial/line_settings.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif

namespace {

SerialLine::OpenFailure permissionOrInUse(const QString &device)
{
#ifdef Q_OS_UNIX
    // Qt reports a port locked by another process and a device we may not open alike; the
    // device's own access bits tell them apart.
    if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return SerialLine::OpenFailure::Permission;
#else
    Q_UNUSED(device);
#endif
    return SerialLine::OpenFailure::InUse;
}

} // namespace

SerialLine::OpenFailure SerialLine::open(const QString &device, qint32 baudRate, QString *detail)
{
    m_lost = false;
    m_port.close();
    m_port.clearError();
    setUpSensorLine(m_port, device, baudRate);
    if (m_port.open(QIODevice::ReadWrite)) {
        if (!lockOpenLine(m_port)) {
            m_port.close();
            if (detail)
                *detail = QStringLiteral("the device is locked by another program");
            return OpenFailure::InUse;
        }
        m_port.clear(QSerialPort::AllDirections);
        return OpenFailure::None;
    }
    if (detail)
        *detail = m_port.errorString();
    switch (m_port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::Missing;
    case QSerialPort::PermissionError:
        return permissionOrInUse(device);
    case QSerialPort::UnsupportedOperationError:
        return OpenFailure::NotSerial;
    default:
        // A dangling COMn link or a path to nothing reports an open error with ENOENT.
        if (!QFileInfo::exists(device))
            return OpenFailure::Missing;
        return OpenFailure::Other;
    }
}

bool SerialLine::write(const QByteArray &bytes)
{
    if (!m_port.isOpen() || m_lost)
        return false;
#ifdef Q_OS_UNIX
    // Straight to the descriptor: QSerialPort's own write buffer would wait for a writable
    // notification first, a round through poll and the event dispatcher for every request.
    const int fd = m_port.handle();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, 1000) <= 0)
                return false;
        } else {
            m_lost = true;
            m_port.close();
            return false;
        }
    }
    return true;
#else
    if (m_port.write(bytes) != bytes.size())
        return false;
    // Hand the bytes to the driver now: the reply's time-out runs from here.
    while (m_port.bytesToWrite() > 0) {
        if (!m_port.waitForBytesWritten(1000)) {
            m_lost = m_lost || meansLineLoss(m_port.error());
            return false;
        }
    }
    return true;
#endif
}

QByteArray SerialLine::read(QDeadlineTimer deadline)
{
    if (!m_port.isOpen() || m_lost)
        return {};
    if (m_port.bytesAvailable() > 0)
        return m_port.readAll();
#ifdef Q_OS_UNIX
    // Straight from the descriptor, to the nanosecond: a scan waits a few milliseconds for a
    // silent station's first byte, and a wait rounded up to whole milliseconds would add half
    // of one to every station.
    const int fd = m_port.handle();
    for (;;) {
        const qint64 remainingNs = std::max<qint64>(deadline.remainingTimeNSecs(), 0);
        const timespec wait{time_t(remainingNs / 1'000'000'000), long(remainingNs % 1'000'000'000)};
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::ppoll(&readable, 1, deadline.isForever() ? nullptr : &wait, nullptr);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return {};
        if (ready > 0 && (readable.revents & POLLIN)) {
            char bytes[4096];
            const ssize_t n = ::read(fd, bytes, sizeof bytes);
            if (n > 0)
                return QByteArray(bytes, qsizetype(n));
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
        }
        // A hang-up (a pseudo-terminal's far end closed reads as EIO), a vanished device.
        m_lost = true;
        m_port.close();
        return {};
    }
#else
    for (;;) {
        // Whole milliseconds, rounded up: never earlier than the deadline.
        const qint64 remainingNs = deadline.remainingTimeNSecs();
        const int waitMs = remainingNs <= 0 ? 0 : int((remainingNs + 999'999) / 1'000'000);
        if (m_port.waitForReadyRead(waitMs))
            return m_port.readAll();
        if (meansLineLoss(m_port.error())) {
            m_lost = true;
            m_port.close();
            return {};
        }
        m_port.clearError();
        if (deadline.hasExpired())
            return {};
    }
#endif
}
