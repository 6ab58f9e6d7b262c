#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The length of the reply frame that these bytes begin, read from its head: for a read
// (functions 3 and 4) and the address read (0x25) the byte count in byte 2, whose data and CRC
// follow; a write (6) is echoed in its 8 bytes; an exception (bit 7 of the function set) is 5.
// Empty while the head is not all in, or for a function that no reply of the sensor has.
std::optional<std::size_t> replyFrameLength(std::span<const std::uint8_t> head);

// Whether the bytes are plainly not a reply: no frame at their front ends in a CRC that holds,
// although they are as long as the frame their head announces (with a head that no reply has,
// the shortest frame: 4 bytes), or as long as `awaited`, the whole reply a master waited for
// (0: none), whichever is less; a hit byte count must not make a frame look unfinished. Bytes
// short of both may be a reply whose rest is on its way, or the sensor's own shorter form of
// one, and are not judged.
bool plainlyGarbled(std::span<const std::uint8_t> bytes, std::size_t awaited = 0);
