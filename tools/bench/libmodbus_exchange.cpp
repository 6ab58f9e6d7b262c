#include "libmodbus_exchange.h"

#include <modbus.h>

#include <QElapsedTimer>

#include <cerrno>

Run runLibmodbusExchanges(const QString &device, int count, int warmUp, QString *error)
{
    modbus_t *context = modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 1);
    if (!context) {
        *error = QStringLiteral("modbus_new_rtu: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno)));
        return {};
    }
    modbus_set_slave(context, 1);
    modbus_set_response_timeout(context, 5, 0);
    if (modbus_connect(context) != 0) {
        *error = QStringLiteral("modbus_connect %1: %2").arg(device, QString::fromLocal8Bit(modbus_strerror(errno)));
        modbus_free(context);
        return {};
    }

    Run run;
    run.roundTrips.reserve(std::size_t(count));
    QElapsedTimer clock;
    clock.start();
    double cpuAtStart = processCpuSeconds();
    for (int i = 0; i < warmUp + count; ++i) {
        if (i == warmUp)
            cpuAtStart = processCpuSeconds();
        std::uint16_t value = 0;
        const qint64 sentAt = clock.nsecsElapsed();
        if (modbus_read_registers(context, 0, 1, &value) != 1) {
            *error = QStringLiteral("modbus_read_registers (exchange %1): %2")
                         .arg(i + 1)
                         .arg(QString::fromLocal8Bit(modbus_strerror(errno)));
            run.roundTrips.clear();
            break;
        }
        if (i >= warmUp)
            run.roundTrips.push_back(clock.nsecsElapsed() - sentAt);
    }
    if (!run.roundTrips.empty())
        run.cpuSeconds = processCpuSeconds() - cpuAtStart;
    modbus_close(context);
    modbus_free(context);
    return run;
}
