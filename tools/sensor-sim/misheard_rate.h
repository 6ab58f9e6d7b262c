#pragma once

#include <cstdint>
#include <span>
#include <vector>

// What a UART set to `toBaud` reads from bytes sent back to back at `fromBaud`: each byte on
// the wire is a start bit (0), eight data bits low-order first and a stop bit (1), the idle line
// is 1. The receiver takes the first 0 it finds as a start bit and samples the middle of each
// following bit at its own rate, so a frame sent at the wrong rate arrives as fewer or more
// bytes of garbage, or as none.
std::vector<std::uint8_t> misheard(std::span<const std::uint8_t> bytes, int fromBaud, int toBaud);
