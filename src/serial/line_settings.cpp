#include "serial/line_settings.h"

namespace {

// QSerialPort's own buffer would otherwise grow for as long as nobody reads it. At this bound
// it stops reading, and the line's bytes wait in the tty layer (which holds as many) or are
// lost there. Far more than any Modbus RTU frame (256 bytes).
constexpr qint64 ReadBufferSize = 4096;

} // namespace

void setUpSensorLine(QSerialPort &port, const QString &device, qint32 baudRate)
{
    port.setReadBufferSize(ReadBufferSize);
    port.setPortName(device);
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

bool meansLineLoss(QSerialPort::SerialPortError error)
{
    // A hang-up shows as a failed read (EIO, or a read of 0 bytes that Qt reports as a read
    // error) or as a vanished device; a write to a hung-up line fails the same way.
    return error == QSerialPort::ReadError || error == QSerialPort::ResourceError
        || error == QSerialPort::WriteError;
}
