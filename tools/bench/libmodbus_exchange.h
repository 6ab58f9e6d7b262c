#pragma once

#include "latency_figures.h"

#include <QString>

// The same exchange made by a libmodbus client: modbus_read_registers of register 0 at
// station 1, count times back to back, on the device path given.
Run runLibmodbusExchanges(const QString &device, int count, int warmUp, QString *error);
