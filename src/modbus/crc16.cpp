/*
 * Computes the CRC bit by bit, and both fills in a request's CRC bytes and checks a received frame
 * with it.
 */
#include "modbus/crc16.h"

#include <algorithm>

std::uint16_t crc16Modbus(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void Crc16(std::span<const std::uint8_t> cmdstring, std::int16_t j, CrcBytes &result)
{
    std::size_t count = 0;
    // An inclusive index: j = 5 covers six bytes.
    if (j >= 0)
        count = std::min<std::size_t>(static_cast<std::size_t>(j) + 1, cmdstring.size());
    const std::uint16_t crc = crc16Modbus(cmdstring.first(count));
    result.HiByte = crc & 0xFF;
    result.LoByte = static_cast<std::uint8_t>(crc >> 8);
}

bool crcHolds(std::span<const std::uint8_t> frame)
{
    // Checked first, because size() - 2 would wrap round on a shorter span.
    if (frame.size() < 4)
        return false;
    const std::uint16_t crc = crc16Modbus(frame.first(frame.size() - 2));
    // For 01 03 00 00 00 01 the CRC is 0x0A84, so 84 comes before 0A.
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}
