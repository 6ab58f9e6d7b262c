#pragma once

#include <QSerialPort>
#include <QString>

// The sensor's line: the device at the rate given, 8 data bits, no parity, 1 stop bit, no
// flow control, and a bounded read buffer. Applied before the port is opened. The port is
// named by the device the name resolves to (lockedDeviceName), so that its lock is the same
// whatever name it was reached by.
void setUpSensorLine(QSerialPort &port, const QString &device, qint32 baudRate);
// Whether an error of the port means the line itself is gone.
bool meansLineLoss(QSerialPort::SerialPortError error);

// The device a port name leads to, links and all ("/tmp/x/COM4" -> "/dev/pts/3"); the name
// itself when it leads to nothing. QSerialPort names its lock file after the name it is given,
// so two names of one device would otherwise take two locks, and both programs would open it.
QString lockedDeviceName(const QString &device);

// Takes an flock on the open port's descriptor; false when another program holds one. Needed
// besides QSerialPort's own lock: the TIOCEXCL it sets does not stop root, and other programs
// lock the device by flock. The lock goes with the descriptor, when the port closes.
bool lockOpenLine(QSerialPort &port);
