#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <modbus.h>

// A libmodbus RTU master on the sensor's link: the independent implementation the sensor is
// checked against.
class ModbusClient
{
public:
    ModbusClient(const QString &device, int slave);
    ~ModbusClient();
    ModbusClient(const ModbusClient &) = delete;
    ModbusClient &operator=(const ModbusClient &) = delete;

    [[nodiscard]] bool connect();
    modbus_t *context() const { return m_context; }

    // The rate set on the line, as a master that changes its rate does (the sensor reads it).
    bool setBaud(int baud);
    // Bytes written past libmodbus, for frames it would never build (a wrong CRC).
    bool writeRaw(const QByteArray &bytes);
    // Everything that arrives until `count` bytes are in or `timeoutMs` passes.
    QByteArray readRaw(int count, int timeoutMs = 2000);
    // The same, as the reads that brought them: one entry per burst the line handed over.
    QList<QByteArray> readBursts(int count, int timeoutMs = 2000);

private:
    modbus_t *m_context = nullptr;
};
