#include "misheard_rate.h"

#include <cmath>

namespace {

constexpr int kBitsPerCharacter = 10;

// The level of the line during bit `index` of the sent stream.
int level(std::span<const std::uint8_t> bytes, long index)
{
    if (index < 0 || index >= static_cast<long>(bytes.size()) * kBitsPerCharacter)
        return 1;
    const int position = static_cast<int>(index % kBitsPerCharacter);
    if (position == 0)
        return 0;
    if (position == kBitsPerCharacter - 1)
        return 1;
    return (bytes[static_cast<std::size_t>(index / kBitsPerCharacter)] >> (position - 1)) & 1;
}

} // namespace

std::vector<std::uint8_t> misheard(std::span<const std::uint8_t> bytes, int fromBaud, int toBaud)
{
    std::vector<std::uint8_t> heard;
    const long sentBits = static_cast<long>(bytes.size()) * kBitsPerCharacter;
    const double sentBit = 1.0 / fromBaud;
    const double readBit = 1.0 / toBaud;
    const auto levelAt = [&](double t) { return level(bytes, static_cast<long>(std::floor(t / sentBit))); };
    double t = 0;
    for (;;) {
        // The start bit: the line low now, or the next sent bit that is low.
        long index = static_cast<long>(std::floor(t / sentBit));
        double start = t;
        if (level(bytes, index) != 0) {
            while (index < sentBits && level(bytes, index) != 0)
                ++index;
            if (index >= sentBits)
                return heard;
            start = index * sentBit;
        }
        std::uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit)
            byte |= static_cast<std::uint8_t>(levelAt(start + (bit + 1.5) * readBit) << bit);
        heard.push_back(byte);
        // A stop bit read as 0 is a framing error; the byte is passed on all the same, and a
        // line still low there starts the next character at once.
        t = start + (kBitsPerCharacter - 0.5) * readBit;
    }
}
