#pragma once

#include "light_model.h"
#include "modbus_slave.h"
#include "register_map.h"

#include <optional>

// One sensor of the bus: its registers, its light and its active-upload timer.
class Station
{
public:
    Station(std::uint8_t address, LightModel light, Clock::time_point start, int intervalUnitMs);
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    SlaveAnswer handle(std::span<const std::uint8_t> frame, Clock::time_point now);
    std::uint8_t address() const { return m_registers.address(); }
    RegisterMap &registers() { return m_registers; }

    // After a request: a new mode or interval starts a fresh upload period.
    void followUploadSettings(Clock::time_point now);
    std::optional<Clock::time_point> nextUpload() const { return m_nextUpload; }
    // The upload frame when one is due by now; the timer moves on either way.
    std::optional<Bytes> upload(Clock::time_point now);

private:
    int m_intervalUnitMs;
    LightModel m_light;
    RegisterMap m_registers;
    ModbusSlave m_slave;
    std::uint16_t m_mode;
    std::uint16_t m_interval;
    std::optional<Clock::time_point> m_nextUpload;
};
