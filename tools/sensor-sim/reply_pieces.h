#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// How a USB serial adapter hands a frame to the host: not byte by byte nor whole, but in
// bursts at the ticks of its latency timer (16 ms by default on FTDI chips). With --pieces the
// sensor delivers every frame it sends that way: cut after the given byte counts (by default
// after byte 3, where the station, function and byte count are in, and in the middle), the
// pieces `gap` apart.
struct ReplyPieces
{
    std::chrono::milliseconds gap{0};
    std::vector<std::size_t> cutsAfter; // empty: after byte 3 and in the middle

    // Where a frame of `size` bytes is cut: ascending, each inside the frame.
    std::vector<std::size_t> cutsFor(std::size_t size) const;
    // "3+2+2 bytes, 16 ms apart", for the frame log.
    std::string describe(std::size_t size) const;
};
