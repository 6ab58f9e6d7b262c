#pragma once

#include <array>
#include <cstdint>

// Every request is 8 bytes: station, function, two 16-bit fields high byte first, then the
// CRC.
using RequestFrame = std::array<std::uint8_t, 8>;

// A measurement query reads from the sensor's block of 24 registers (0 to 23), so asks for 24 at most.
inline constexpr int MaxMeasurementRegisters = 24;
// The sensor takes station addresses 1 to 249; 250 is the station of the address read.
inline constexpr int HighestStation = 249;

// Each builder returns the whole frame: bytes 0..5, then their CRC-16 in bytes 6 and 7.
RequestFrame MeasurementRequest(std::uint8_t station, std::uint8_t function, std::uint8_t startRegister,
                                std::uint8_t count);
RequestFrame ParameterReadRequest(std::uint8_t station, std::uint8_t function, std::uint8_t registerLow);
RequestFrame ParameterWriteRequest(std::uint8_t station, std::uint8_t row, std::uint16_t value);
// The sensor answers this fixed frame (address 250, function 0x25) whatever its address.
RequestFrame AddressReadRequest();
RequestFrame AddressChangeRequest(std::uint8_t oldAddress, std::uint8_t newAddress);
