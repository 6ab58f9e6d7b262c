#pragma once

#include <cstdint>
#include <optional>
#include <random>

// The raw physical readings before the sensor's own scaling: what the cells see.
struct RawReadings
{
    double lux = 0;
    double celsius = 0;
    double humidityPercent = 0;
    double kilopascal = 0;
};

// A room by a window: light drifting slowly between about 200 and 800 lux over a minute, with
// temperature, humidity and pressure creeping more slowly still, each with a little noise.
class LightModel
{
public:
    // phaseSeconds: where in its drift this sensor is at the start, so that sensors on one bus
    // see different light.
    LightModel(std::optional<double> fixedLux, std::optional<std::uint64_t> seed, double phaseSeconds = 0);

    RawReadings sample(double seconds);

private:
    double noise(double sigma);

    std::optional<double> m_fixedLux;
    double m_phaseSeconds;
    std::mt19937_64 m_random;
};
