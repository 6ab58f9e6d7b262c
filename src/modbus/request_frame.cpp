#include "modbus/request_frame.h"

#include "modbus/crc16.h"
#include "modbus/parameter_map.h"

namespace {

RequestFrame finish(RequestFrame frame)
{
    // The CRC goes low-order byte first.
    const std::uint16_t crc = crc16Modbus(std::span(frame).first(6));
    frame[6] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[7] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}

} // namespace

RequestFrame MeasurementRequest(std::uint8_t station, std::uint8_t function, std::uint8_t startRegister,
                                std::uint8_t count)
{
    return finish({station, function, 0x00, startRegister, 0x00, count, 0, 0});
}

RequestFrame ParameterReadRequest(std::uint8_t station, std::uint8_t function, std::uint8_t registerLow)
{
    return finish({station, function, 0x00, registerLow, 0x00, 0x01, 0, 0});
}

RequestFrame ParameterWriteRequest(std::uint8_t station, std::uint8_t row, std::uint16_t value)
{
    return finish({station, 0x06, ParameterWriteRegisterHigh, parameterRegisterLow(row),
                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF), 0, 0});
}

RequestFrame AddressReadRequest()
{
    return finish({0xFA, 0x25, 0x02, 0x00, 0x00, 0x01, 0, 0});
}

RequestFrame AddressChangeRequest(std::uint8_t oldAddress, std::uint8_t newAddress)
{
    // The bus address lives in register 0x0B00, written with function 6.
    return finish({oldAddress, 0x06, 0x0B, 0x00, 0x00, newAddress, 0, 0});
}
