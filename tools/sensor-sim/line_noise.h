#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

// Decides which frames a noisy line hits, and where: one bit flipped in a fraction of them.
// With a seed the same frames and bits are hit on every run.
class LineNoise
{
public:
    struct Hit
    {
        std::size_t byte;
        int bit;
    };

    LineNoise(double fraction, std::optional<std::uint64_t> seed);

    // For a frame of `size` bytes: where the line flips a bit, if it does.
    std::optional<Hit> next(std::size_t size);

private:
    double m_fraction;
    std::mt19937_64 m_random;
};
