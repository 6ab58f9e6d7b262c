#pragma once

#include "serial/comm_control.h"

#include <QList>

// The control for tests: records every frame sent and lets a test deliver bytes and events.
class FakeCommControl : public CommControl
{
    Q_OBJECT

public:
    explicit FakeCommControl(QObject *parent = nullptr);

    // Ports that exist; opening any other fails. All of them by default.
    void setAvailablePorts(QList<std::int16_t> ports) { m_available = std::move(ports); m_allAvailable = false; }
    // A port that opens but then still reads as open after a close (a stuck driver).
    void setStuckOpen(bool stuck) { m_stuckOpen = stuck; }

    void deliver(const QByteArray &bytes) { bytesArrived(bytes); }
    void deliverEvent(int kind) { raiseEvent(kind); }

    QList<QByteArray> sent;     // every Output while open, in order
    int openCount = 0;          // successful opens
    std::int16_t openedPort = 0;
    qint32 openedBaud = 0;

protected:
    bool openDevice(std::int16_t port, qint32 baudRate) override;
    void closeDevice() override;
    bool isDeviceOpen() const override { return m_open; }
    bool applyBaudRate(qint32 baudRate) override { openedBaud = baudRate; return true; }
    void writeDevice(const QByteArray &bytes) override { sent.append(bytes); }
    void discardDeviceOutput() override {}
    void discardDeviceInput() override {}

private:
    QList<std::int16_t> m_available;
    bool m_allAvailable = true;
    bool m_stuckOpen = false;
    bool m_open = false;
};
