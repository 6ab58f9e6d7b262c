#pragma once

#include <QString>

// What a reply's first byte may be held up by between the line and the program: a USB
// adapter's latency timer. Linux shows the timer as latency_timer beside the USB serial port
// in sysfs (FTDI's driver); a USB adapter that shows none is given the FTDI default, or 1 ms
// once low latency was granted; a pseudo-terminal or a built-in UART holds nothing back.
// Windows shows none of this to a program: a COMn there is given the FTDI default, as most
// COM ports of today's machines are USB adapters (--adapter-latency says otherwise).
struct AdapterAllowance
{
    static constexpr int UsbDefaultMs = 16;

    int ms = 0;
    QString source; // how it was found, for -v: "latency_timer of ttyUSB0"
};

// device: the path the line was opened by (links are followed); sysfsRoot: "/sys" but in tests.
AdapterAllowance findAdapterAllowance(const QString &device, bool lowLatencyGranted,
                                      const QString &sysfsRoot = QStringLiteral("/sys"));
