#include "serial/comm_control.h"

#include <QScopedValueRollback>
#include <QStringList>

#include <algorithm>
#include <utility>

CommControl::CommControl(QObject *parent)
    : QObject(parent)
{
}

void CommControl::setCommPort(std::int16_t n)
{
    if (isDeviceOpen() || n < 1)
        return;
    m_commPort = n;
}

bool CommControl::setSettings(const QString &settings)
{
    // Only the rate varies: the sensor always runs no parity, 8 data bits, 1 stop bit.
    const QStringList parts = settings.split(u',');
    if (parts.size() != 4 || parts[1].compare(u"N", Qt::CaseInsensitive) != 0 || parts[2] != u"8"
        || parts[3] != u"1")
        return false;
    bool ok = false;
    const qint32 rate = parts[0].toInt(&ok);
    if (!ok || rate <= 0)
        return false;
    if (isDeviceOpen() && !applyBaudRate(rate))
        return false;
    m_baudRate = rate;
    return true;
}

QString CommControl::Settings() const
{
    return QString::number(m_baudRate) + QStringLiteral(",N,8,1");
}

void CommControl::setPortOpen(bool open)
{
    if (open == isDeviceOpen())
        return;
    if (open) {
        m_inBuffer.clear();
        if (openDevice(m_commPort, m_baudRate))
            updateWakeCount();
    } else {
        closeDevice();
        m_inBuffer.clear();
    }
}

int CommControl::InBufferCount() const
{
    const qsizetype held = m_delivering ? 0 : deviceHeldCount();
    return int(std::min<qsizetype>(kInBufferSize, m_inBuffer.size() + held));
}

void CommControl::setInBufferCount(int count)
{
    if (count != 0)
        return;
    // A short reply the device kept back (an exception reply under a longer one awaited) is
    // dropped with the rest, visibly.
    takeHeldBytes();
    discardDeviceInput();
    if (!m_inBuffer.isEmpty())
        emit bytesDropped(m_inBuffer);
    m_inBuffer.clear();
    updateWakeCount();
}

void CommControl::setOutBufferCount(int count)
{
    if (count == 0)
        discardDeviceOutput();
}

void CommControl::setInputLen(int length)
{
    if (length >= 0)
        m_inputLen = length;
}

void CommControl::setInputMode(int mode)
{
    if (mode == 0 || mode == 1)
        m_inputMode = mode;
}

void CommControl::setRThreshold(int n)
{
    if (n < 0)
        return;
    m_rThreshold = n;
    updateWakeCount();
}

void CommControl::setSThreshold(int n)
{
    if (n >= 0)
        m_sThreshold = n;
}

void CommControl::Output(const QByteArray &bytes)
{
    if (!isDeviceOpen())
        return;
    writeDevice(bytes);
    emit bytesSent(bytes);
}

QByteArray CommControl::Input()
{
    takeHeldBytes();
    QByteArray read;
    if (m_inputLen == 0 || m_inputLen >= m_inBuffer.size()) {
        read = std::exchange(m_inBuffer, {});
    } else {
        read = m_inBuffer.left(m_inputLen);
        m_inBuffer.remove(0, m_inputLen);
    }
    updateWakeCount();
    if (!read.isEmpty())
        emit bytesRead(read);
    return read;
}

bool CommControl::receiveEventDue() const
{
    return m_rThreshold > 0 && m_inBuffer.size() >= m_rThreshold;
}

void CommControl::bytesArrived(const QByteArray &bytes)
{
    const QScopedValueRollback<bool> delivering(m_delivering, true);
    qsizetype taken = 0;
    while (taken < bytes.size()) {
        const qsizetype room = kInBufferSize - m_inBuffer.size();
        if (room <= 0) {
            if (!m_droppingBytes) {
                m_droppingBytes = true;
                raiseEvent(comEventRxOver);
            }
            return;
        }
        const qsizetype fits = std::min(room, bytes.size() - taken);
        m_inBuffer.append(bytes.constData() + taken, fits);
        taken += fits;
        m_droppingBytes = false;
        if (receiveEventDue()) {
            // A handler that reads makes room for the rest of these bytes, as it would have
            // had they come one by one; one that closes the port ends them.
            raiseEvent(comEvReceive);
            if (!isDeviceOpen())
                return;
        }
    }
    updateWakeCount();
}

void CommControl::takeHeldBytes()
{
    const qsizetype room = kInBufferSize - m_inBuffer.size();
    if (!m_delivering && room > 0 && isDeviceOpen())
        m_inBuffer.append(takeDeviceHeld(room));
}

void CommControl::updateWakeCount()
{
    // The bytes the armed receive event still needs; one once it is due, so that every further
    // byte raises it again. Disarmed, the count stays as it was: a query disarms and arms again
    // for as many bytes each time, and changing the tty's settings twice a tick costs more
    // than the wake-ups saved. A byte that comes meanwhile waits in the driver, where
    // InBufferCount, Input and the flush find it; a stream still wakes the program, a few
    // bytes at a time, so a full buffer is noticed.
    if (m_rThreshold <= 0 || !isDeviceOpen())
        return;
    const qsizetype needed = m_rThreshold - m_inBuffer.size();
    setDeviceWakeCount(needed > 0 ? int(needed) : 1);
}

void CommControl::raiseEvent(int kind)
{
    m_commEvent = kind;
    emit OnComm();
}
