#pragma once

#include "modbus/request_frame.h"

#include <cstdint>

// Register 0 holds the illuminance in lux; the query reads from there with function 3.
inline RequestFrame luxQuery(int station, int registers = 1)
{
    return MeasurementRequest(std::uint8_t(station), 0x03, 0x00, std::uint8_t(registers));
}
