#include "serial/telnet_com_port.h"

#include <initializer_list>

namespace {

// Telnet (RFC 854, 856, 858) and COM-PORT-OPTION (RFC 2217).
constexpr char IAC = char(0xFF);
constexpr std::uint8_t Se = 240, Sb = 250, Will = 251, Wont = 252, Do = 253, Dont = 254, Iac = 255;
constexpr std::uint8_t Binary = 0, SuppressGoAhead = 3, ComPortOption = 44;
// Client to server; the server answers each with the same code + 100.
constexpr std::uint8_t SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4;
constexpr std::uint8_t ServerOffset = 100;
constexpr std::uint8_t ParityNone = 1, StopBitsOne = 1;

QByteArray bytesOf(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray out;
    for (const std::uint8_t b : bytes)
        out += char(b);
    return out;
}

QByteArray command(std::uint8_t verb, std::uint8_t code)
{
    return bytesOf({Iac, verb, code});
}

// IAC SB COM-PORT-OPTION code value IAC SE, the value's 0xFF bytes doubled.
QByteArray comPortCommand(std::uint8_t code, const QByteArray &value)
{
    QByteArray bytes = bytesOf({Iac, Sb, ComPortOption, code});
    bytes += TelnetComPort::escape(value);
    bytes += IAC;
    bytes += char(Se);
    return bytes;
}

} // namespace

QByteArray TelnetComPort::greeting()
{
    return command(Will, ComPortOption) + command(Will, Binary) + command(Do, Binary) + command(Will, SuppressGoAhead)
        + command(Do, SuppressGoAhead);
}

QByteArray TelnetComPort::lineSettings(qint32 baudRate)
{
    // The rate in four bytes, network byte order.
    const quint32 rate = quint32(baudRate);
    const QByteArray rateBytes = bytesOf({std::uint8_t(rate >> 24), std::uint8_t(rate >> 16), std::uint8_t(rate >> 8), std::uint8_t(rate)});
    return comPortCommand(SetBaudRate, rateBytes) + comPortCommand(SetDataSize, QByteArray(1, char(8)))
        + comPortCommand(SetParity, QByteArray(1, char(ParityNone))) + comPortCommand(SetStopSize, QByteArray(1, char(StopBitsOne)));
}

QByteArray TelnetComPort::escape(const QByteArray &data)
{
    if (!data.contains(IAC))
        return data;
    QByteArray escaped;
    escaped.reserve(data.size() + 8);
    for (const char c : data) {
        escaped += c;
        if (c == IAC)
            escaped += IAC;
    }
    return escaped;
}

QByteArray TelnetComPort::take(const QByteArray &received, QByteArray *reply)
{
    QByteArray data;
    for (const char c : received) {
        const std::uint8_t b = std::uint8_t(c);
        switch (m_state) {
        case State::Data:
            if (b == Iac)
                m_state = State::Command;
            else
                data += c;
            break;
        case State::Command:
            if (b == Iac) {
                data += c;
                m_state = State::Data;
            } else if (b == Will || b == Wont || b == Do || b == Dont) {
                m_verb = b;
                m_state = State::Option;
            } else if (b == Sb) {
                m_sub.clear();
                m_state = State::Sub;
            } else {
                m_state = State::Data; // NOP, GA and the like carry nothing for the line
            }
            break;
        case State::Option:
            option(m_verb, b, reply);
            m_state = State::Data;
            break;
        case State::Sub:
            if (b == Iac)
                m_state = State::SubCommand;
            else if (m_sub.size() < 64) // no subnegotiation of these options is longer
                m_sub += c;
            break;
        case State::SubCommand:
            if (b == Se) {
                subnegotiation(m_sub);
                m_state = State::Data;
            } else {
                if (b == Iac && m_sub.size() < 64)
                    m_sub += c;
                m_state = State::Sub;
            }
            break;
        }
    }
    return data;
}

void TelnetComPort::option(std::uint8_t verb, std::uint8_t code, QByteArray *reply)
{
    const bool ours = code == Binary || code == SuppressGoAhead || code == ComPortOption;
    switch (verb) {
    case Do:
        // Agreed already in the greeting; an option this client does not speak is refused.
        if (!ours)
            *reply += command(Wont, code);
        break;
    case Dont:
        if (code == ComPortOption)
            m_comPortRefused = true;
        break;
    case Will:
        if (!ours)
            *reply += command(Dont, code);
        break;
    default:
        break;
    }
}

void TelnetComPort::subnegotiation(const QByteArray &body)
{
    if (body.size() < 2 || std::uint8_t(body.at(0)) != ComPortOption)
        return;
    const std::uint8_t code = std::uint8_t(body.at(1));
    if (code == SetBaudRate + ServerOffset && body.size() >= 6) {
        const auto at = [&body](int i) { return quint32(std::uint8_t(body.at(i))); };
        m_confirmedBaud = qint32(at(2) << 24 | at(3) << 16 | at(4) << 8 | at(5));
    }
    // Modem-state and line-state notices, and the answers to the framing, change nothing here:
    // a server in front of a pseudo-terminal may never send them.
}
