#pragma once

#include <QSerialPort>
#include <QString>

// The sensor's line: the device at the rate given, 8 data bits, no parity, 1 stop bit, no
// flow control, and a bounded read buffer. Applied before the port is opened.
void setUpSensorLine(QSerialPort &port, const QString &device, qint32 baudRate);
// Whether an error of the port means the line itself is gone.
bool meansLineLoss(QSerialPort::SerialPortError error);
