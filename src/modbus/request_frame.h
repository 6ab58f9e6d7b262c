#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The protocol unit of a request, apart from its framing: the function and its two 16-bit
// fields (start and count, or register and value), for the station (RTU) or unit (Modbus TCP)
// it goes to.
struct RequestUnit
{
    std::uint8_t station = 0;
    std::uint8_t function = 0;
    std::array<std::uint8_t, 4> data{}; // both fields high byte first
};

// Every request is 8 bytes in RTU framing: station, function, two 16-bit fields high byte
// first, then the CRC.
using RequestFrame = std::array<std::uint8_t, 8>;

// A measurement query reads from the sensor's block of 24 registers (0 to 23), so asks for 24 at most.
inline constexpr int MaxMeasurementRegisters = 24;
// The sensor takes station addresses 1 to 249; 250 is the station of the address read.
inline constexpr int HighestStation = 249;

// RTU framing: the unit, then its CRC-16 in bytes 6 and 7.
RequestFrame rtuFrame(const RequestUnit &unit);
// The unit an RTU request carries.
RequestUnit requestUnit(const RequestFrame &frame);
// The registers a read asks for (functions 3, 4 and the address read), from its second field.
int registersAsked(const RequestFrame &request);
// The length of an RTU read reply that carries n registers: station, function, byte count,
// two bytes per register, CRC.
std::size_t readReplyLength(int registers);
// The length of the RTU reply that answers the request, exceptions apart: station, function,
// byte count, two bytes per register asked and the CRC for the reads (3, 4, 0x25); the echo's
// 8 bytes for a write (6); 0 for a function whose reply the sensor does not have.
std::size_t answerLength(const RequestFrame &request);

// Each builder returns the whole RTU frame: bytes 0..5, then their CRC-16 in bytes 6 and 7.
RequestFrame MeasurementRequest(std::uint8_t station, std::uint8_t function, std::uint8_t startRegister,
                                std::uint8_t count);
RequestFrame ParameterReadRequest(std::uint8_t station, std::uint8_t function, std::uint8_t registerLow);
RequestFrame ParameterWriteRequest(std::uint8_t station, std::uint8_t row, std::uint16_t value);
// The sensor answers this fixed frame (address 250, function 0x25) whatever its address.
RequestFrame AddressReadRequest();
RequestFrame AddressChangeRequest(std::uint8_t oldAddress, std::uint8_t newAddress);
