#pragma once

#include "light_model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>

enum class ModbusException : std::uint8_t {
    IllegalFunction = 0x01,
    IllegalDataAddress = 0x02,
    IllegalDataValue = 0x03,
};

// The sensor's registers as its master sees them:
//   0        illuminance, lux (scaled by parameters 0 and 3)
//   1        temperature, 0.01 °C, two's complement (scaled by parameter 4)
//   2        relative humidity, 0.01 % (scaled by parameter 5)
//   3        air pressure, 0.01 kPa
//   4..9     parameters 0..5, read only here
//   10..23   reserved, read as 0, so that a query of all 24 registers the tool allows succeeds
//   0x0A04..0x0A09  parameters 0..5, read and written (function 6)
//   0x0B00   bus address, read and written (function 6)
class RegisterMap
{
public:
    enum Parameter { ScaleFactor, CommMode, UploadInterval, LightCorrection, TemperatureCorrection,
                     HumidityCorrection, ParameterCount };
    static constexpr std::uint16_t kModeQuery = 1;
    static constexpr std::uint16_t kModeActiveUpload = 2;

    explicit RegisterMap(std::uint8_t address);

    // Empty when the register is not in the map.
    std::optional<std::uint16_t> read(std::uint16_t reg, const RawReadings &raw) const;
    // Empty when written; otherwise the exception a slave answers with.
    std::optional<ModbusException> write(std::uint16_t reg, std::uint16_t value);

    std::uint8_t address() const { return m_address; }
    std::uint16_t parameter(Parameter p) const { return m_parameters[p]; }
    // A sensor that does not respond to a parameter as its master assumes: the value is kept
    // and read back, and the readings go on as at the factory value.
    void setNoEffect(const std::set<int> &parameters) { m_noEffect = parameters; }

private:
    std::uint16_t measurement(int index, const RawReadings &raw) const;

    std::uint8_t m_address;
    // The value a reading is worked out with.
    double effective(Parameter p) const;

    std::array<std::uint16_t, ParameterCount> m_parameters;
    std::set<int> m_noEffect;
};
