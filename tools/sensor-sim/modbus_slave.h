#pragma once

#include "light_model.h"
#include "line_timing.h"
#include "register_map.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct SlaveAnswer
{
    std::optional<Bytes> reply;
    std::string note; // why a frame got no answer, for the log
};

// Turns one received RTU frame into the reply the sensor sends, if any.
class ModbusSlave
{
public:
    ModbusSlave(RegisterMap &registers, LightModel &light, Clock::time_point start);

    SlaveAnswer handle(std::span<const std::uint8_t> frame, Clock::time_point now);
    // The frame of the active-upload mode: a read reply of registers 0 to 2.
    Bytes uploadFrame(Clock::time_point now);

private:
    SlaveAnswer read(std::span<const std::uint8_t> frame, Clock::time_point now);
    SlaveAnswer write(std::span<const std::uint8_t> frame, bool broadcast);
    RawReadings sample(Clock::time_point now);

    RegisterMap &m_registers;
    LightModel &m_light;
    Clock::time_point m_start;
};
