#pragma once

#include <QtGlobal>

#include <optional>

// The errors a UART counts on its own (TIOCGICOUNT on Linux): bytes with a bad stop bit or
// parity, bytes lost to an overrun of its FIFO or the driver's buffer, breaks. USB serial
// drivers and built-in UARTs keep them; a pseudo-terminal has none.
struct LineErrorCounts
{
    qint64 framing = 0;
    qint64 parity = 0;
    qint64 overrun = 0;    // the UART's and the driver's buffer's together
    qint64 breaks = 0;

    LineErrorCounts operator-(const LineErrorCounts &since) const;
};

std::optional<LineErrorCounts> readLineErrorCounts(int fd);
