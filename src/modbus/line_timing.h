#pragma once

#include <cstdint>

// Times on an 8N1 line: a character is 10 bits (start, 8 data, stop).
std::int64_t characterNs(std::int32_t baudRate);
// The silence that ends a Modbus RTU frame: 3.5 characters, and at least 1750 us above
// 19200 baud, where the standard fixes it instead of letting it shrink with the character.
std::int64_t frameSilenceNs(std::int32_t baudRate);
// How long n bytes take on the wire.
std::int64_t wireNs(std::int32_t baudRate, int bytes);
