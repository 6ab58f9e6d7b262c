/*
 * Builds Modbus TCP requests and reads replies: mbapHead parses the header, mbapLengthPossible
 * tells whether its fields can belong to a frame, and rtuFromMbap turns a whole frame into RTU
 * form.
 */
#include "modbus/mbap_frame.h"

#include "modbus/crc16.h"
#include "modbus/frame_view.h"

std::vector<std::uint8_t> mbapFrame(const RequestUnit &unit, std::uint16_t transaction)
{
    // What follows the length field: the unit id, the function and its four data bytes.
    constexpr std::uint16_t following = 6;
    return {std::uint8_t(transaction >> 8), std::uint8_t(transaction & 0xFF), 0x00, 0x00, 0x00, following,
            unit.station, unit.function, unit.data[0], unit.data[1], unit.data[2], unit.data[3]};
}

std::optional<MbapHead> mbapHead(std::span<const std::uint8_t> bytes)
{
    const FrameView view(bytes);
    if (bytes.size() < MbapHeaderBytes)
        return std::nullopt;
    // The length field counts the bytes after itself, so the 6 bytes up to its end are added: a
    // field of 7 makes a 13-byte frame.
    return MbapHead{*view.wordAt(0), *view.wordAt(2), bytes[6], std::size_t(6) + *view.wordAt(4)};
}

bool mbapLengthPossible(const MbapHead &head)
{
    return head.protocol == 0 && head.length >= MbapHeaderBytes + 1 && head.length <= 6 + 254;
}

std::vector<std::uint8_t> rtuFromMbap(std::span<const std::uint8_t> frame)
{
    // Dropping 6 bytes puts the unit id first, where RTU has its station; the frame must hold at
    // least those 6.
    std::vector<std::uint8_t> rtu(frame.begin() + 6, frame.end());
    const std::uint16_t crc = crc16Modbus(rtu);
    // The CRC goes low-order byte first.
    rtu.push_back(std::uint8_t(crc & 0xFF));
    rtu.push_back(std::uint8_t(crc >> 8));
    return rtu;
}
