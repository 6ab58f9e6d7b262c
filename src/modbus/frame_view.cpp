/*
 * Reads a frame's fields out of borrowed bytes through bounds-checked access, so a short frame
 * gives empty values. The length worked out from the head decides whether the frame is whole, and
 * the CRC check builds on that. The viewed bytes must outlive the view.
 */
#include "modbus/frame_view.h"

#include "modbus/crc16.h"

namespace {

constexpr std::uint8_t ExceptionFlag = 0x80;

} // namespace

std::optional<std::size_t> FrameView::length() const
{
    const std::optional<std::uint8_t> code = function();
    if (!code)
        return std::nullopt;
    // Tested before the switch, where a code such as 0x83 would fall to the default.
    if (*code & ExceptionFlag)
        return 5; // station, function | 0x80, exception code, CRC
    switch (*code) {
    case 0x03:
    case 0x04:
    case 0x25:
        // One register has count 2, so 7 bytes in all.
        if (const std::optional<std::uint8_t> count = at(2))
            return std::size_t(5) + *count; // station, function, count, data, CRC
        return std::nullopt;
    case 0x06:
        return 8; // the request's own 8 bytes
    default:
        return std::nullopt;
    }
}

bool FrameView::mayBeReply() const
{
    const std::optional<std::uint8_t> code = function();
    // With the function not in yet, nothing speaks against a reply.
    if (!code || (*code & ExceptionFlag))
        return true;
    return *code == 0x03 || *code == 0x04 || *code == 0x25 || *code == 0x06;
}

bool FrameView::whole() const
{
    const std::optional<std::size_t> announced = length();
    // Bytes beyond the announced length do not matter here.
    return announced && *announced <= m_bytes.size();
}

bool FrameView::crcHolds() const
{
    // whole() goes first: it proves that the length is known and lies within the bytes.
    return whole() && ::crcHolds(m_bytes.first(*length()));
}

bool FrameView::isException() const
{
    const std::optional<std::uint8_t> code = function();
    return code && (*code & ExceptionFlag);
}

std::optional<std::uint8_t> FrameView::exceptionCode() const
{
    return isException() ? at(2) : std::nullopt;
}

std::optional<std::uint16_t> FrameView::registerAt(std::size_t i) const
{
    const std::optional<std::uint8_t> code = function();
    const std::optional<std::uint8_t> count = at(2);
    // Count 4 admits registers 0 and 1; an odd last byte makes no register.
    if (!code || !count || (*code != 0x03 && *code != 0x04 && *code != 0x25) || 2 * i + 2 > *count)
        return std::nullopt;
    return registerInPlace(i);
}

std::optional<std::uint16_t> FrameView::wordAt(std::size_t byte) const
{
    const std::optional<std::uint8_t> high = at(byte);
    const std::optional<std::uint8_t> low = at(byte + 1);
    if (!high || !low)
        return std::nullopt;
    return static_cast<std::uint16_t>(*high << 8 | *low);
}
