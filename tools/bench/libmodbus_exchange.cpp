/*
 * Times measurement reads made back to back through libmodbus. runLibmodbusExchanges connects a
 * client, discards the warm-up exchanges and records a round trip for each later one, along with
 * the CPU time they took together. Any failed exchange throws away the whole run, so an empty Run
 * means failure, with the reason in *error.
 */
#include "libmodbus_exchange.h"

#include <QElapsedTimer>

#include <cerrno>

LibmodbusClient::LibmodbusClient(const QString &device, QString *error)
{
    modbus_t *context = modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 1);
    if (!context) {
        *error = QStringLiteral("modbus_new_rtu: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno)));
        return;
    }
    modbus_set_slave(context, 1);
    modbus_set_response_timeout(context, 5, 0);
    if (modbus_connect(context) != 0) {
        *error = QStringLiteral("modbus_connect %1: %2").arg(device, QString::fromLocal8Bit(modbus_strerror(errno)));
        // The destructor frees only m_context, which is not set yet.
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

bool LibmodbusClient::readMeasurement(int exchange, QString *error)
{
    std::uint16_t value = 0;
    if (modbus_read_registers(m_context, 0, 1, &value) == 1)
        return true;
    *error = QStringLiteral("modbus_read_registers (exchange %1): %2")
                 .arg(exchange + 1)
                 .arg(QString::fromLocal8Bit(modbus_strerror(errno)));
    return false;
}

Run runLibmodbusExchanges(const QString &device, int count, int warmUp, QString *error)
{
    LibmodbusClient client(device, error);
    if (!client.connected())
        return {};

    Run run;
    run.roundTrips.reserve(std::size_t(count));
    QElapsedTimer clock;
    clock.start();
    double cpuAtStart = processCpuSeconds();
    for (int i = 0; i < warmUp + count; ++i) {
        // CPU time restarts as the warm-up ends. With warmUp 10 and count 100, i runs from 0 to
        // 109, the restart comes at 10, and exchanges 10 to 109 are recorded.
        if (i == warmUp)
            cpuAtStart = processCpuSeconds();
        const qint64 sentAt = clock.nsecsElapsed();
        if (!client.readMeasurement(i, error))
            return {};
        if (i >= warmUp)
            run.roundTrips.push_back(clock.nsecsElapsed() - sentAt);
    }
    run.cpuSeconds = processCpuSeconds() - cpuAtStart;
    return run;
}
