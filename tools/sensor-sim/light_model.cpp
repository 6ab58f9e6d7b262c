#include "light_model.h"

#include <cmath>
#include <numbers>

LightModel::LightModel(std::optional<double> fixedLux, std::optional<std::uint64_t> seed, double phaseSeconds)
    : m_fixedLux(fixedLux), m_phaseSeconds(phaseSeconds), m_random(seed ? *seed : std::random_device{}())
{
}

double LightModel::noise(double sigma)
{
    return std::normal_distribution<double>(0.0, sigma)(m_random);
}

RawReadings LightModel::sample(double seconds)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    seconds += m_phaseSeconds;
    RawReadings r;
    // A fixed level is exact: it is there so that a reading can be compared with a number.
    r.lux = m_fixedLux ? *m_fixedLux
                       : 500 + 300 * std::sin(twoPi * seconds / 60) + noise(3);
    r.celsius = 23.5 + 1.5 * std::sin(twoPi * seconds / 300) + noise(0.02);
    r.humidityPercent = 45 + 5 * std::sin(twoPi * seconds / 420 + 1) + noise(0.05);
    r.kilopascal = 101.3 + 0.2 * std::sin(twoPi * seconds / 900) + noise(0.01);
    return r;
}
