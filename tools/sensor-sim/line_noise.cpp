#include "line_noise.h"

LineNoise::LineNoise(double fraction, std::optional<std::uint64_t> seed)
    // A stream of its own, so that the noise on the line and the noise of the light do not
    // shift each other.
    : m_fraction(fraction), m_random(seed ? *seed ^ 0x6c696e65'6e6f6973ULL : std::random_device{}())
{
}

std::optional<LineNoise::Hit> LineNoise::next(std::size_t size)
{
    if (size == 0 || !std::bernoulli_distribution(m_fraction)(m_random))
        return std::nullopt;
    const auto bit = std::uniform_int_distribution<std::size_t>(0, size * 8 - 1)(m_random);
    return Hit{bit / 8, static_cast<int>(bit % 8)};
}
