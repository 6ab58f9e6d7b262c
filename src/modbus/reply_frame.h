#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Whether the bytes are plainly not a reply: no frame at their front ends in a CRC that holds,
// although they are as long as the frame their head announces (with a head that no reply has,
// the shortest frame: 4 bytes), or as long as `awaited`, the whole reply a master waited for
// (0: none), whichever is less; a hit byte count must not make a frame look unfinished. Bytes
// short of both may be a reply whose rest is on its way, or the sensor's own shorter form of
// one, and are not judged.
bool plainlyGarbled(std::span<const std::uint8_t> bytes, std::size_t awaited = 0);
