#pragma once

#include <modbus.h>

#include <QString>

// libmodbus as the client of station 1 on a device path: 9600 baud 8N1, a reply awaited for up
// to 5 s. The reference of the exchanges and of kv4730-cli's read.
class LibmodbusClient
{
public:
    // Connected, or with the reason in *error.
    LibmodbusClient(const QString &device, QString *error);
    ~LibmodbusClient();
    LibmodbusClient(const LibmodbusClient &) = delete;
    LibmodbusClient &operator=(const LibmodbusClient &) = delete;

    bool connected() const { return m_context != nullptr; }
    // modbus_read_registers of register 0, the measurement; false with the reason.
    bool readMeasurement(QString *error);

private:
    modbus_t *m_context = nullptr;
};
