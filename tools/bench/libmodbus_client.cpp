/*
 * Reads one register through a libmodbus RTU context, with m_context set only once the connection
 * stands, so that a null pointer means not connected.
 */
#include "libmodbus_client.h"

#include <cerrno>

namespace {

QString lastError()
{
    return QString::fromLocal8Bit(modbus_strerror(errno));
}

} // namespace

LibmodbusClient::LibmodbusClient(const QString &device, QString *error)
{
    modbus_t *context = modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 1);
    if (!context) {
        *error = QStringLiteral("modbus_new_rtu: %1").arg(lastError());
        return;
    }
    modbus_set_slave(context, 1);
    modbus_set_response_timeout(context, 5, 0);
    if (modbus_connect(context) != 0) {
        *error = QStringLiteral("modbus_connect %1: %2").arg(device, lastError());
        // m_context is still null here and the destructor would skip this context, so it is freed
        // on the spot.
        modbus_free(context);
        return;
    }
    m_context = context;
}

LibmodbusClient::~LibmodbusClient()
{
    if (m_context) {
        modbus_close(m_context);
        modbus_free(m_context);
    }
}

bool LibmodbusClient::readMeasurement(QString *error)
{
    std::uint16_t value = 0;
    // The call returns the number of registers read, or -1 on failure.
    if (modbus_read_registers(m_context, 0, 1, &value) == 1)
        return true;
    *error = QStringLiteral("modbus_read_registers: %1").arg(lastError());
    return false;
}
