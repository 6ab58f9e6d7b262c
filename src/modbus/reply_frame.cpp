#include "modbus/reply_frame.h"

#include "modbus/crc16.h"
#include "modbus/frame_view.h"

#include <algorithm>

namespace {

// An RTU frame is at most 256 bytes: no longer front of the bytes can be one.
constexpr std::size_t kLongestFrame = 256;
constexpr std::size_t kShortestFrame = 4; // station, function, CRC

} // namespace

bool plainlyGarbled(std::span<const std::uint8_t> bytes, std::size_t awaited)
{
    const FrameView frame(bytes);
    const std::optional<std::size_t> announced = frame.length();
    std::size_t judgedFrom = announced.value_or(kShortestFrame);
    if (awaited >= kShortestFrame)
        judgedFrom = std::min(judgedFrom, awaited);
    if (bytes.size() < judgedFrom)
        return false;
    // The frame its head announces, the one a sound reply is.
    if (frame.crcHolds())
        return false;
    const std::size_t longest = std::min(bytes.size(), kLongestFrame);
    for (std::size_t length = kShortestFrame; length <= longest; ++length) {
        if (crcHolds(bytes.first(length)))
            return false;
    }
    return true;
}
