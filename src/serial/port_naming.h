#pragma once

#include <QString>

#include <cstdint>

// Port n's name as the port list shows it: "COM4".
QString comName(std::int16_t n);

// Which device port n stands for. On Windows it is "COMn". Elsewhere it is the file or link
// named "COMn" in programDir, the directory programDataDir() gives (beside the program, or the
// user's configuration directory for an installed one: `ln -s /dev/ttyUSB0 COM4` there makes
// COM4 that adapter), else /dev/ttyS<n-1>, the PC's n-th serial port. A COMn link whose target
// is gone still names the port: the port then fails to open instead of silently opening a
// different device under the operator's choice. With no settings directory (programDir empty)
// port n is /dev/ttyS<n-1>. Port numbers below 1 name no device (empty text).
QString portDeviceName(std::int16_t n, const QString &programDir);

// The device an entry of the port list stands for, for a tooltip: the target of a COMn link,
// otherwise the same as portDeviceName.
QString portDescription(std::int16_t n, const QString &programDir);
