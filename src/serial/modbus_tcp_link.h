#pragma once

#include "serial/line_link.h"

#include <QByteArray>

#include <cstdint>

// Modbus TCP framing beneath a master that speaks RTU frames: each request goes out as its
// protocol unit behind an MBAP header with the next transaction id (its station as the unit
// id), and each reply comes back in RTU framing. A reply whose transaction id is not the last
// request's belongs to a request given up, and is let go, as is the gateway's exception for a
// station that did not answer it (0A, 0B): that station is silent.
class ModbusTcpFraming
{
public:
    // The request in MBAP framing; bytes that are no 8-byte RTU request pass as they are.
    QByteArray request(const QByteArray &rtu);

    struct Taken
    {
        QByteArray replies; // in RTU framing
        bool silent = false; // the gateway said the station did not answer the last request
    };
    // What came from the gateway since; what is not yet a whole frame waits for the rest.
    Taken take(const QByteArray &bytes);

private:
    QByteArray m_stream;
    std::uint16_t m_transaction = 0;
};

// The same over a connection to a gateway, for a master that waits in place.
class ModbusTcpLink : public LineLink
{
public:
    explicit ModbusTcpLink(LineLink &connection) : m_connection(connection) {}

    bool write(const QByteArray &bytes) override { return m_connection.write(m_framing.request(bytes)); }
    // Ends at the gateway's word that the station is silent, as at the deadline.
    QByteArray read(QDeadlineTimer deadline) override;
    bool isLost() const override { return m_connection.isLost(); }
    // The gateway's line has the rate the gateway gives it.
    bool setBaudRate(qint32) override { return false; }
    bool framesItself() const override { return true; }

private:
    LineLink &m_connection;
    ModbusTcpFraming m_framing;
};
