/*
 * Reads a serial driver's running error counters and subtracts an earlier reading, giving the
 * errors in between.
 */
#include "master/line_error_counts.h"

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

LineErrorCounts LineErrorCounts::operator-(const LineErrorCounts &since) const
{
    return {framing - since.framing, parity - since.parity, overrun - since.overrun, breaks - since.breaks};
}

std::optional<LineErrorCounts> readLineErrorCounts(int fd)
{
#ifdef Q_OS_LINUX
    serial_icounter_struct counts{};
    // A failed request gives nullopt rather than zeros, which would read as a line without errors.
    if (::ioctl(fd, TIOCGICOUNT, &counts) != 0)
        return std::nullopt;
    // Widened before the addition, so the sum of two ints cannot overflow.
    return LineErrorCounts{counts.frame, counts.parity, qint64(counts.overrun) + counts.buf_overrun, counts.brk};
#else
    Q_UNUSED(fd);
    return std::nullopt;
#endif
}
