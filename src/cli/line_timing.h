#pragma once

#include <QtGlobal>

// Times on an 8N1 line: a character is 10 bits (start, 8 data, stop).
qint64 characterNs(qint32 baudRate);
// The silence that ends a Modbus RTU frame: 3.5 characters, and at least 1750 us above
// 19200 baud, where the standard fixes it.
qint64 frameSilenceNs(qint32 baudRate);
// How long n bytes take on the wire.
qint64 wireNs(qint32 baudRate, int bytes);
