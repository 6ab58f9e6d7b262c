#include "collision.h"

#include <algorithm>

std::vector<std::uint8_t> collide(const std::vector<Transmission> &frames)
{
    std::size_t length = 0;
    for (const Transmission &t : frames)
        length = std::max(length, t.startCharacter + t.bytes.size());
    // The idle line carries ones, which leave the other senders' bits as they are.
    std::vector<std::uint8_t> line(length, 0xFF);
    for (const Transmission &t : frames)
        for (std::size_t i = 0; i < t.bytes.size(); ++i)
            line[t.startCharacter + i] &= t.bytes[i];
    return line;
}
