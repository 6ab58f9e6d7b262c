/*
 * Switches a serial line to low latency and later undoes it. The result of requestLowLatency()
 * carries what restoreLatency() needs, so keep it and pass it back with the same open descriptor.
 */
#include "master/low_latency.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

LowLatency requestLowLatency(int fd)
{
    LowLatency result;
#ifdef Q_OS_LINUX
    result.asked = true;
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        result.detail = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    // Already on: setHere stays false, so restoreLatency() will leave the flag alone.
    if (serial.flags & ASYNC_LOW_LATENCY) {
        result.granted = true;
        return result;
    }
    serial.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &serial) != 0) {
        result.detail = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    // Some drivers take the request and keep their flags: only what reads back counts.
    serial_struct now{};
    // A failed read-back counts as not granted too, and then nothing is restored later.
    result.granted = ::ioctl(fd, TIOCGSERIAL, &now) == 0 && (now.flags & ASYNC_LOW_LATENCY);
    result.setHere = result.granted;
    if (!result.granted)
        result.detail = QStringLiteral("the driver kept its own setting");
#else
    Q_UNUSED(fd);
#endif
    return result;
}

void restoreLatency(int fd, const LowLatency &low)
{
#ifdef Q_OS_LINUX
    serial_struct serial{};
    if (!low.setHere || ::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return;
    // Clears one bit in freshly read settings, so other changes made since the request survive.
    serial.flags &= ~ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &serial);
#else
    Q_UNUSED(fd);
    Q_UNUSED(low);
#endif
}
