/*
 * Plays a serial port with flags and recorded values alone.
 */
#include "serial/fake_comm_control.h"

FakeCommControl::FakeCommControl(QObject *parent)
    : CommControl(parent)
{
}

bool FakeCommControl::openDevice(std::int16_t port, qint32 baudRate)
{
    // A refused open changes nothing, so openCount and openedPort still describe the last success.
    if (!m_allAvailable && !m_available.contains(port))
        return false;
    m_open = true;
    ++openCount;
    openedPort = port;
    openedBaud = baudRate;
    return true;
}

void FakeCommControl::closeDevice()
{
    if (!m_stuckOpen)
        m_open = false;
}
