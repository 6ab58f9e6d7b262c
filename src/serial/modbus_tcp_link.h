#pragma once

#include "serial/line_link.h"

#include <QByteArray>

#include <cstdint>

// Modbus TCP framing over a connection to a gateway, beneath a master that speaks RTU frames:
// each request goes out as its protocol unit behind an MBAP header with the next transaction
// id (its station as the unit id), and each reply comes back in RTU framing. A reply whose
// transaction id is not the last request's belongs to a request given up, and is let go, as is
// the gateway's exception for a station that did not answer it (0A, 0B): that station is
// silent, and the read ends there as at its deadline.
class ModbusTcpLink : public LineLink
{
public:
    explicit ModbusTcpLink(LineLink &connection) : m_connection(connection) {}

    bool write(const QByteArray &bytes) override;
    QByteArray read(QDeadlineTimer deadline) override;
    bool isLost() const override { return m_connection.isLost(); }
    // The gateway's line has the rate the gateway gives it.
    bool setBaudRate(qint32) override { return false; }
    bool framesItself() const override { return true; }

private:
    LineLink &m_connection;
    QByteArray m_stream;
    std::uint16_t m_transaction = 0;
};
