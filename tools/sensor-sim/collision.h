#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Frames that several sensors send at once. On RS-485 a driver that sends a 0 overrides one
// that sends a 1 (the idle line), so what arrives is modelled as the bitwise AND of the frames,
// each placed at the character it starts at; where only the longer one still sends, its tail
// arrives as it was sent.
struct Transmission
{
    std::vector<std::uint8_t> bytes;
    std::size_t startCharacter = 0; // how many characters after the first sender it starts
};

std::vector<std::uint8_t> collide(const std::vector<Transmission> &frames);
