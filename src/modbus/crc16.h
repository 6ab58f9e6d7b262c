#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The two CRC bytes a request carries, named for their place in the frame and not for their
// weight: HiByte is the CRC's low-order byte, sent first; LoByte its high-order byte, sent last.
struct CrcBytes
{
    std::optional<std::int32_t> HiByte; // empty until the first frame is built
    std::uint8_t LoByte = 0;
};

// CRC-16/MODBUS (reflected polynomial 0xA001, initial 0xFFFF, no final xor) of the bytes
// at indexes 0..j. A j below 0 covers nothing; a j past the end is held at the last byte.
void Crc16(std::span<const std::uint8_t> cmdstring, std::int16_t j, CrcBytes &result);

std::uint16_t crc16Modbus(std::span<const std::uint8_t> bytes);

// Whether a frame's last two bytes are the CRC of the rest, low-order byte first as RTU sends
// it. A frame of fewer than 4 bytes (station, function, CRC) never holds.
bool crcHolds(std::span<const std::uint8_t> frame);
