#include "modbus_slave.h"

#include "modbus/crc16.h"
#include "modbus/frame_view.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kReadInput = 0x04;
constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kBroadcast = 0;
constexpr int kMaxReadCount = 125; // what fits a 256-byte RTU reply

// The address read goes to station 250 with a function of the sensor's own, whatever address
// the sensor has; it is the way to find a sensor whose address is unknown.
constexpr std::array<std::uint8_t, 6> kAddressRead{0xFA, 0x25, 0x02, 0x00, 0x00, 0x01};

void appendCrc(Bytes &frame)
{
    const std::uint16_t crc = crc16Modbus(frame);
    // The CRC is the one field of a Modbus frame that travels low-order byte first.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// A request's 16-bit field at byte `at`; the frame is whole, its CRC checked.
std::uint16_t field(std::span<const std::uint8_t> frame, std::size_t at)
{
    return *FrameView(frame).wordAt(at);
}

SlaveAnswer exception(std::uint8_t station, std::uint8_t function, ModbusException code)
{
    Bytes reply{station, static_cast<std::uint8_t>(function | 0x80), static_cast<std::uint8_t>(code)};
    appendCrc(reply);
    return {reply, {}};
}

void appendRegister(Bytes &frame, std::uint16_t value)
{
    frame.push_back(static_cast<std::uint8_t>(value >> 8));
    frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

} // namespace

ModbusSlave::ModbusSlave(RegisterMap &registers, LightModel &light, Clock::time_point start)
    : m_registers(registers), m_light(light), m_start(start)
{
}

RawReadings ModbusSlave::sample(Clock::time_point now)
{
    return m_light.sample(std::chrono::duration<double>(now - m_start).count());
}

SlaveAnswer ModbusSlave::handle(std::span<const std::uint8_t> frame, Clock::time_point now)
{
    if (frame.size() < 4)
        return {std::nullopt, "too short, ignored"};
    if (!crcHolds(frame))
        return {std::nullopt, "CRC wrong, ignored"};
    const auto body = frame.first(frame.size() - 2);
    if (std::ranges::equal(body, kAddressRead)) {
        // Byte 3 carries the address, where a tool that reads this reply looks for it.
        Bytes reply{0xFA, 0x25, 0x02, m_registers.address(), 0x00};
        appendCrc(reply);
        return {reply, {}};
    }
    const std::uint8_t station = frame[0];
    const std::uint8_t function = frame[1];
    if (station == kBroadcast) {
        if (function == kWriteSingle && frame.size() == 8) {
            write(frame, true);
            return {std::nullopt, "broadcast, executed without an answer"};
        }
        return {std::nullopt, "broadcast of a request that needs an answer, ignored"};
    }
    if (station != m_registers.address())
        return {std::nullopt, "for station " + std::to_string(station) + ", ignored"};
    switch (function) {
    case kReadHolding:
    case kReadInput:
        return read(frame, now);
    case kWriteSingle:
        return write(frame, false);
    default:
        return exception(station, function, ModbusException::IllegalFunction);
    }
}

SlaveAnswer ModbusSlave::read(std::span<const std::uint8_t> frame, Clock::time_point now)
{
    if (frame.size() != 8)
        return {std::nullopt, "read request of the wrong length, ignored"};
    const std::uint8_t station = frame[0];
    const std::uint8_t function = frame[1];
    const int start = field(frame, 2);
    const int count = field(frame, 4);
    if (count < 1 || count > kMaxReadCount)
        return exception(station, function, ModbusException::IllegalDataValue);
    const RawReadings raw = sample(now);
    Bytes reply{station, function, static_cast<std::uint8_t>(2 * count)};
    for (int reg = start; reg < start + count; ++reg) {
        const auto value = reg <= 0xFFFF ? m_registers.read(static_cast<std::uint16_t>(reg), raw)
                                         : std::nullopt;
        if (!value)
            return exception(station, function, ModbusException::IllegalDataAddress);
        appendRegister(reply, *value);
    }
    appendCrc(reply);
    return {reply, {}};
}

SlaveAnswer ModbusSlave::write(std::span<const std::uint8_t> frame, bool broadcast)
{
    if (frame.size() != 8)
        return {std::nullopt, "write request of the wrong length, ignored"};
    const std::uint8_t station = frame[0];
    // An address change takes effect at once; its echo still carries the old address, since
    // it is a copy of the request.
    if (const auto refused = m_registers.write(field(frame, 2), field(frame, 4)); refused && !broadcast)
        return exception(station, frame[1], *refused);
    return {Bytes(frame.begin(), frame.end()), {}};
}

Bytes ModbusSlave::uploadFrame(Clock::time_point now)
{
    const RawReadings raw = sample(now);
    Bytes frame{m_registers.address(), kReadHolding, 6};
    for (std::uint16_t reg = 0; reg < 3; ++reg)
        appendRegister(frame, *m_registers.read(reg, raw));
    appendCrc(frame);
    return frame;
}
