/*
 * Builds the sensor's requests and works out how long their replies are. Each named builder fills
 * in a RequestUnit and passes it to rtuFrame, which adds the CRC. requestUnit goes the other way
 * and leaves the CRC out, so the unit can be framed anew. answerLength reads the function back
 * from a finished frame.
 */
#include "modbus/request_frame.h"

#include "modbus/crc16.h"
#include "modbus/frame_view.h"
#include "modbus/parameter_map.h"

RequestFrame rtuFrame(const RequestUnit &unit)
{
    // The two zeros hold the CRC's place; it is computed over the first 6 bytes alone.
    RequestFrame frame{unit.station, unit.function, unit.data[0], unit.data[1], unit.data[2], unit.data[3], 0, 0};
    // The CRC goes low-order byte first.
    const std::uint16_t crc = crc16Modbus(std::span(frame).first(6));
    frame[6] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[7] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}

RequestUnit requestUnit(const RequestFrame &frame)
{
    return {frame[0], frame[1], {frame[2], frame[3], frame[4], frame[5]}};
}

int registersAsked(const RequestFrame &request)
{
    // In a write these bytes hold the value, so answerLength calls this for the reads alone.
    return *FrameView(request).wordAt(4);
}

std::size_t readReplyLength(int registers)
{
    return 5 + 2 * std::size_t(registers);
}

std::size_t answerLength(const RequestFrame &request)
{
    switch (request[1]) {
    case 0x03:
    case 0x04:
    case 0x25:
        return readReplyLength(registersAsked(request));
    case 0x06:
        return request.size();
    default:
        return 0;
    }
}

RequestFrame MeasurementRequest(std::uint8_t station, std::uint8_t function, std::uint8_t startRegister,
                                std::uint8_t count)
{
    return rtuFrame({station, function, {0x00, startRegister, 0x00, count}});
}

RequestFrame ParameterReadRequest(std::uint8_t station, std::uint8_t function, std::uint8_t registerLow)
{
    return rtuFrame({station, function, {0x00, registerLow, 0x00, 0x01}});
}

RequestFrame ParameterWriteRequest(std::uint8_t station, std::uint8_t row, std::uint16_t value)
{
    // Row 2 with value 1000 sends register 0x0A06 and data 0x03, 0xE8.
    return rtuFrame({station, 0x06, {ParameterWriteRegisterHigh, parameterRegisterLow(row),
                                     static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)}});
}

RequestFrame AddressReadRequest()
{
    // One register is asked for, so answerLength gives 5 + 2 = 7 bytes.
    return rtuFrame({0xFA, 0x25, {0x02, 0x00, 0x00, 0x01}});
}

RequestFrame AddressChangeRequest(std::uint8_t oldAddress, std::uint8_t newAddress)
{
    // The bus address lives in register 0x0B00, written with function 6.
    return rtuFrame({oldAddress, 0x06, {0x0B, 0x00, 0x00, newAddress}});
}
