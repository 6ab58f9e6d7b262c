#include "serial/line_settings.h"

void setUpSensorLine(QSerialPort &port, const QString &device, qint32 baudRate)
{
    port.setPortName(device);
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}
