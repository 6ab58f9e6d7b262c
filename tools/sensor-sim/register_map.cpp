/*
 * Holds one sensor's parameters and bus address and computes its measurement registers from raw
 * readings when they are read. Parameters can be read at two places but written at one, and both
 * reach the same array. A write is checked in full before anything is stored, so a refused one
 * changes nothing.
 */
#include "register_map.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint16_t kMeasurementCount = 4;
constexpr std::uint16_t kParameterReadBase = 4;
constexpr std::uint16_t kQueryableCount = 24;
constexpr std::uint16_t kParameterWriteBase = 0x0A04;
constexpr std::uint16_t kAddressRegister = 0x0B00;
constexpr std::uint16_t kHighestAddress = 249;

// Both ends are accepted values.
struct Range
{
    std::uint16_t low;
    std::uint16_t high;
};

// What the sensor accepts for each parameter; anything else is refused, not clamped, so that a
// master learns of a wrong entry.
constexpr std::array<Range, RegisterMap::ParameterCount> kParameterRanges{{
    {2000, 50000}, // scale factor ×10000: 0.2 to 5.0
    {1, 2},        // communication mode
    {1, 65000},    // upload interval
    {1, 2000},     // light correction ×1000
    {1, 2000},     // temperature correction ×1000
    {1, 2000},     // humidity correction ×1000
}};

// Clamping comes before rounding and the cast, so a reading beyond the limits sticks at the limit
// instead of wrapping round.
std::uint16_t clampToRegister(double value, double low, double high)
{
    return static_cast<std::uint16_t>(std::lround(std::clamp(value, low, high)));
}

} // namespace

// In the order of the enum, which indexes it. The scale and the corrections are neutral here:
// 10000 / 10000 and 1000 / 1000 are both 1.
constexpr std::array<std::uint16_t, RegisterMap::ParameterCount> kFactoryParameters{
    10000, RegisterMap::kModeQuery, 1, 1000, 1000, 1000};

RegisterMap::RegisterMap(std::uint8_t address) : m_address(address), m_parameters(kFactoryParameters)
{
}

double RegisterMap::effective(Parameter p) const
{
    return m_noEffect.contains(p) ? kFactoryParameters[p] : m_parameters[p];
}

std::uint16_t RegisterMap::measurement(int index, const RawReadings &raw) const
{
    // With 300 lux, scale 15000 and correction 500, register 0 gives 300 * 1.5 * 0.5 = 225. At
    // neutral correction, -5.25 °C becomes -525 and travels as 65011.
    switch (index) {
    case 0:
        return clampToRegister(raw.lux * effective(ScaleFactor) / 10000.0 * effective(LightCorrection) / 1000.0,
                               0, 65535);
    case 1: {
        const double hundredths = raw.celsius * 100 * effective(TemperatureCorrection) / 1000.0;
        // Negative temperatures travel as 16-bit two's complement.
        return static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(hundredths, -32768.0, 32767.0))));
    }
    case 2:
        return clampToRegister(raw.humidityPercent * 100 * effective(HumidityCorrection) / 1000.0,
                               0, 10000);
    // Index 3, since read passes only 0 to 3; no parameter scales the pressure.
    default:
        return clampToRegister(raw.kilopascal * 100, 0, 65535);
    }
}

std::optional<std::uint16_t> RegisterMap::read(std::uint16_t reg, const RawReadings &raw) const
{
    if (reg < kMeasurementCount)
        return measurement(reg, raw);
    if (reg < kParameterReadBase + ParameterCount)
        return m_parameters[reg - kParameterReadBase];
    if (reg < kQueryableCount)
        return 0;
    if (reg >= kParameterWriteBase && reg < kParameterWriteBase + ParameterCount)
        return m_parameters[reg - kParameterWriteBase];
    if (reg == kAddressRegister)
        return m_address;
    return std::nullopt;
}

std::optional<ModbusException> RegisterMap::write(std::uint16_t reg, std::uint16_t value)
{
    if (reg == kAddressRegister) {
        // Checked before the cast to eight bits, where 257 would turn into 1.
        if (value < 1 || value > kHighestAddress)
            return ModbusException::IllegalDataValue;
        m_address = static_cast<std::uint8_t>(value);
        return std::nullopt;
    }
    if (reg < kParameterWriteBase || reg >= kParameterWriteBase + ParameterCount)
        return ModbusException::IllegalDataAddress;
    // For example, 0x0A07 gives 3, LightCorrection.
    const int p = reg - kParameterWriteBase;
    if (value < kParameterRanges[p].low || value > kParameterRanges[p].high)
        return ModbusException::IllegalDataValue;
    m_parameters[p] = value;
    return std::nullopt;
}
