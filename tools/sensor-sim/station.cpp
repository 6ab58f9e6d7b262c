#include "station.h"

Station::Station(std::uint8_t address, LightModel light, Clock::time_point start, int intervalUnitMs)
    : m_intervalUnitMs(intervalUnitMs), m_light(std::move(light)), m_registers(address),
      m_slave(m_registers, m_light, start),
      m_mode(m_registers.parameter(RegisterMap::CommMode)),
      m_interval(m_registers.parameter(RegisterMap::UploadInterval))
{
}

SlaveAnswer Station::handle(std::span<const std::uint8_t> frame, Clock::time_point now)
{
    return m_slave.handle(frame, now);
}

void Station::followUploadSettings(Clock::time_point now)
{
    const std::uint16_t mode = m_registers.parameter(RegisterMap::CommMode);
    const std::uint16_t interval = m_registers.parameter(RegisterMap::UploadInterval);
    if (mode == m_mode && interval == m_interval)
        return;
    m_mode = mode;
    m_interval = interval;
    // The first frame comes one interval after the mode or the interval was written.
    m_nextUpload.reset();
    if (mode == RegisterMap::kModeActiveUpload)
        m_nextUpload = now + std::chrono::milliseconds(std::int64_t{interval} * m_intervalUnitMs);
}

std::optional<Bytes> Station::upload(Clock::time_point now)
{
    if (!m_nextUpload || now < *m_nextUpload)
        return std::nullopt;
    const auto period = std::chrono::milliseconds(std::int64_t{m_interval} * m_intervalUnitMs);
    // Keep the period's rhythm, but after a stall start afresh instead of sending a burst.
    m_nextUpload = *m_nextUpload + period > now ? *m_nextUpload + period : now + period;
    return m_slave.uploadFrame(now);
}
