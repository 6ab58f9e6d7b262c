#pragma once

#include "modbus/request_frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Modbus TCP framing: the MBAP header (transaction id, protocol 0, the length of what
// follows, unit id, every field high byte first) before the protocol unit, and no CRC: TCP
// keeps the bytes whole.
inline constexpr std::size_t MbapHeaderBytes = 7;

std::vector<std::uint8_t> mbapFrame(const RequestUnit &unit, std::uint16_t transaction);

// The head of received Modbus TCP bytes.
struct MbapHead
{
    std::uint16_t transaction = 0;
    std::uint16_t protocol = 0;
    std::uint8_t unit = 0;
    std::size_t length = 0; // of the whole frame, header included
};
// Empty while the header is not all in. A length field that no frame has (below 2, the unit
// and a function; above 254, what a 256-byte RTU frame carries) is a stream out of step.
std::optional<MbapHead> mbapHead(std::span<const std::uint8_t> bytes);
bool mbapLengthPossible(const MbapHead &head);

// The same reply in RTU framing (unit as station, then the CRC), for a reader of RTU frames.
std::vector<std::uint8_t> rtuFromMbap(std::span<const std::uint8_t> frame);
