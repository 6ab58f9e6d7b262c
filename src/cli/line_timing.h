#pragma once

#include "modbus/line_timing.h"

#include <QtGlobal>

// A scan's time-out for a silent station: the 7-byte reply on the wire at the line's rate plus
// 20 ms, in whole milliseconds rounded up.
int scanTimeoutMs(qint32 baudRate);
