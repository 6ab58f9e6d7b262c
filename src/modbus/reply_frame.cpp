#include "modbus/reply_frame.h"

#include "modbus/crc16.h"

#include <algorithm>

namespace {

// An RTU frame is at most 256 bytes: no longer front of the bytes can be one.
constexpr std::size_t kLongestFrame = 256;
constexpr std::size_t kShortestFrame = 4; // station, function, CRC

} // namespace

std::optional<std::size_t> replyFrameLength(std::span<const std::uint8_t> head)
{
    if (head.size() < 2)
        return std::nullopt;
    const std::uint8_t function = head[1];
    if (function & 0x80)
        return 5; // station, function | 0x80, exception code, CRC
    switch (function) {
    case 0x03:
    case 0x04:
    case 0x25:
        if (head.size() < 3)
            return std::nullopt;
        return std::size_t(5) + head[2]; // station, function, count, data, CRC
    case 0x06:
        return 8; // the request's own 8 bytes
    default:
        return std::nullopt;
    }
}

bool plainlyGarbled(std::span<const std::uint8_t> bytes, std::size_t awaited)
{
    const std::optional<std::size_t> announced = replyFrameLength(bytes);
    std::size_t judgedFrom = announced.value_or(kShortestFrame);
    if (awaited >= kShortestFrame)
        judgedFrom = std::min(judgedFrom, awaited);
    if (bytes.size() < judgedFrom)
        return false;
    // The frame its head announces, the one a sound reply is.
    if (announced && *announced <= bytes.size() && crcHolds(bytes.first(*announced)))
        return false;
    const std::size_t longest = std::min(bytes.size(), kLongestFrame);
    for (std::size_t length = kShortestFrame; length <= longest; ++length) {
        if (crcHolds(bytes.first(length)))
            return false;
    }
    return true;
}
