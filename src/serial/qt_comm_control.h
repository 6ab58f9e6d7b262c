#pragma once

#include "serial/comm_control.h"

#include <QSerialPort>
#include <QString>

#include <memory>

class ModbusTcpFraming;
class NetworkLink;

// The control on a real serial port (QSerialPort). Port n is the device portDeviceName names,
// looked up in the directory programDataDir() gives; or, where the file COMn there holds a
// URL, the network line it names (tcp://, a serial device server's raw mode; rfc2217://, the
// rate set remotely), with the same events: bytes as they come, and line loss (comEvCD) when
// the connection drops.
class QtCommControl : public CommControl
{
    Q_OBJECT

public:
    explicit QtCommControl(const QString &programDir, QObject *parent = nullptr);
    ~QtCommControl() override;

protected:
    bool openDevice(std::int16_t port, qint32 baudRate) override;
    void closeDevice() override;
    bool isDeviceOpen() const override;
    bool applyBaudRate(qint32 baudRate) override;
    void writeDevice(const QByteArray &bytes) override;
    void discardDeviceOutput() override;
    void discardDeviceInput() override;
    void setDeviceWakeCount(int bytes) override;
    qsizetype deviceHeldCount() const override;
    QByteArray takeDeviceHeld(qsizetype most) override;

private:
    void readArrived();
    void errorReported(QSerialPort::SerialPortError error);
    void lineLost();
    bool openNetwork(std::int16_t port, qint32 baudRate);
    void networkArrived();

    // The open port when it is a network line.
    std::unique_ptr<NetworkLink> m_network;
    // Its Modbus TCP framing, for a gateway.
    std::unique_ptr<ModbusTcpFraming> m_gateway;

    QString m_programDir;
    QSerialPort m_port;
    // Non-zero while one of our own calls into QSerialPort runs: errors it reports then belong
    // to that call and must not raise an event inside the caller's setter.
    int m_callDepth = 0;
    // Set at the first sign of line loss, so that the flood of errors that follows a hang-up
    // raises one event; cleared when the port is opened again.
    bool m_lineLost = false;
    // Counts opens, so that a loss reported late cannot close a port opened since.
    quint64 m_openCount = 0;
    // The tty's VMIN as last set; 0 after an open, where QSerialPort sets it so.
    int m_wakeCount = 0;
};
