/*
 * Speaks to the sensor over one libmodbus RTU context, created at 9600 baud, 8N1, and opened by
 * connect(). setBaud(), writeRaw() and the reads work directly on that context's descriptor, so
 * connect() must have succeeded first.
 */
#include "modbus_client.h"

#include <QDeadlineTimer>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

ModbusClient::ModbusClient(const QString &device, int slave)
    : m_context(modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 1))
{
    if (m_context) {
        modbus_set_slave(m_context, slave);
        modbus_set_response_timeout(m_context, 2, 0);
    }
}

ModbusClient::~ModbusClient()
{
    if (m_context) {
        modbus_close(m_context);
        modbus_free(m_context);
    }
}

bool ModbusClient::connect()
{
    if (!m_context || modbus_connect(m_context) != 0)
        return false;
    // Bytes left on the line from before would otherwise be read as the reply to the first
    // request.
    modbus_flush(m_context);
    return true;
}

bool ModbusClient::setBaud(int baud)
{
    speed_t speed = 0;
    switch (baud) {
    case 4800: speed = B4800; break;
    case 9600: speed = B9600; break;
    case 19200: speed = B19200; break;
    case 38400: speed = B38400; break;
    case 115200: speed = B115200; break;
    default: return false;
    }
    // Only the open terminal changes; the context still holds 9600, which a later connect() would
    // set again.
    termios tio{};
    const int fd = modbus_get_socket(m_context);
    return tcgetattr(fd, &tio) == 0 && cfsetispeed(&tio, speed) == 0 && cfsetospeed(&tio, speed) == 0
        && tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool ModbusClient::writeRaw(const QByteArray &bytes)
{
    return ::write(modbus_get_socket(m_context), bytes.constData(), bytes.size()) == bytes.size();
}

QByteArray ModbusClient::readRaw(int count, int timeoutMs)
{
    return readBursts(count, timeoutMs).join();
}

QList<QByteArray> ModbusClient::readBursts(int count, int timeoutMs)
{
    QList<QByteArray> bursts;
    qsizetype received = 0;
    // One deadline spans all the reads, so each poll() waits just for what remains of it.
    const QDeadlineTimer deadline(timeoutMs);
    while (received < count && !deadline.hasExpired()) {
        pollfd p{modbus_get_socket(m_context), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            break;
        char buffer[256];
        // Never takes more than is still wanted: with a count of 7 and 3 bytes in, at most 4 are
        // read and the rest waits for the next call.
        const ssize_t n = ::read(p.fd, buffer, qMin<qsizetype>(sizeof buffer, count - received));
        if (n <= 0)
            break;
        bursts.append(QByteArray(buffer, n));
        received += n;
    }
    return bursts;
}
