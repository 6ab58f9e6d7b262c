#pragma once

#include "latency_figures.h"

#include <modbus.h>

#include <QString>

// libmodbus as the client of station 1 on a device path: 9600 baud 8N1, a reply awaited for up
// to 5 s.
class LibmodbusClient
{
public:
    // Connected, or with the reason in *error.
    LibmodbusClient(const QString &device, QString *error);
    ~LibmodbusClient();
    LibmodbusClient(const LibmodbusClient &) = delete;
    LibmodbusClient &operator=(const LibmodbusClient &) = delete;

    bool connected() const { return m_context != nullptr; }
    // modbus_read_registers of register 0, the measurement; false with the reason, which names
    // the exchange-th exchange (from 0).
    bool readMeasurement(int exchange, QString *error);

private:
    modbus_t *m_context = nullptr;
};

// The same exchange made by a libmodbus client: modbus_read_registers of register 0 at
// station 1, count times back to back, on the device path given.
Run runLibmodbusExchanges(const QString &device, int count, int warmUp, QString *error);
