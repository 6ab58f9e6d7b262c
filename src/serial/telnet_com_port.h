#pragma once

#include <QByteArray>

#include <optional>

// The telnet side of RFC 2217: the line's bytes travel as telnet data (0xFF doubled), beside
// option negotiation and the COM-PORT-OPTION subnegotiations that set the line's rate and
// framing on the device server. Pure bytes in and out; the connection is the caller's.
class TelnetComPort
{
public:
    // What a client says first: it will speak COM-PORT-OPTION and binary both ways (a line's
    // bytes are 8-bit data, and NVT would turn CR into CR NUL).
    static QByteArray greeting();
    // SET-BAUDRATE, then 8 data bits, no parity, 1 stop bit: the line as the sensor speaks it.
    static QByteArray lineSettings(qint32 baudRate);
    // The line's bytes as telnet data.
    static QByteArray escape(const QByteArray &data);

    // Takes what came over the connection; returns the line's bytes among it. What the
    // negotiation needs sent back is added to *reply.
    QByteArray take(const QByteArray &received, QByteArray *reply);
    // The rate the server last said the line has (its answer to SET-BAUDRATE).
    std::optional<qint32> confirmedBaudRate() const { return m_confirmedBaud; }
    void forgetConfirmedBaudRate() { m_confirmedBaud.reset(); }
    // Whether the server refused COM-PORT-OPTION: it is no RFC 2217 server.
    bool comPortRefused() const { return m_comPortRefused; }

private:
    void option(std::uint8_t verb, std::uint8_t code, QByteArray *reply);
    void subnegotiation(const QByteArray &body);

    enum class State { Data, Command, Option, Sub, SubCommand };
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    QByteArray m_sub;
    std::optional<qint32> m_confirmedBaud;
    bool m_comPortRefused = false;
};
