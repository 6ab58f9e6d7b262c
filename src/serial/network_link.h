#pragma once

#include "serial/line_link.h"
#include "serial/line_url.h"
#include "serial/telnet_com_port.h"

#include <QElapsedTimer>
#include <QString>
#include <QTcpSocket>

#include <functional>

// A line reached through a serial device server (RTU over TCP, raw or RFC 2217), or the
// connection to a Modbus TCP gateway, for a master that waits for its replies in place.
//
// The line's timing is the device server's: the master still keeps the silence before each
// request and the time-outs, but cannot know when a byte was on the wire, only when it came.
// A connection that drops is a line gone quiet: the bytes sent meanwhile are lost, each read
// waits out its deadline, and the connection is made again at the next write, after a wait
// that doubles with each failure (half a second to 16 s). A peer that vanishes without closing
// (a half-open connection) is found by TCP keep-alive within some 10 s.
class NetworkLink : public LineLink
{
public:
    enum class OpenFailure { None, NotFound, Refused, TimedOut, SecondClient, NotRfc2217, Other };

    NetworkLink(const LineUrl &url, qint32 baudRate, int connectTimeoutMs);
    NetworkLink(const NetworkLink &) = delete;
    NetworkLink &operator=(const NetworkLink &) = delete;

    // OpenFailure::None once connected (and, for RFC 2217, once the server took the rate);
    // otherwise why not, and the system's words in *detail.
    OpenFailure open(QString *detail);

    bool write(const QByteArray &bytes) override;
    QByteArray read(QDeadlineTimer deadline) override;
    // Never: a connection lost is made again.
    bool isLost() const override { return false; }
    bool setBaudRate(qint32 baudRate) override;
    bool holdsReplies() const override { return true; }

    // The round trip the connection took to set up (SYN to SYN-ACK, once the name was
    // resolved): the least a reply can take beyond the line's own time.
    qint64 roundTripNs() const { return m_roundTripNs; }
    // A connection lost, made again, or failing to come back: for the operator.
    void onEvent(std::function<void(const QString &)> report) { m_report = std::move(report); }
    const LineUrl &url() const { return m_url; }

    // For a user on an event loop (the window's control): the connection, whose readyRead
    // and disconnected it watches; the line's bytes among what has come (telnet answered);
    // bytes sent at once, without waiting and without making a lost connection again.
    QTcpSocket &socket() { return m_socket; }
    QByteArray takeArrived();
    void send(const QByteArray &bytes);

private:
    OpenFailure connectOnce(QString *detail);
    void dropConnection(const QString &why);
    bool reconnectIfDue();
    bool sendRate(qint32 baudRate, QString *detail);
    QByteArray encode(const QByteArray &bytes) const;
    QByteArray decode(const QByteArray &raw);
    void report(const QString &text) const
    {
        if (m_report)
            m_report(text);
    }

    LineUrl m_url;
    qint32 m_baudRate;
    int m_connectTimeoutMs;
    QTcpSocket m_socket;
    TelnetComPort m_telnet;
    QByteArray m_pending; // line bytes that came with the greeting check
    bool m_connected = false;
    qint64 m_roundTripNs = 0;
    QElapsedTimer m_clock;
    qint64 m_nextAttemptMs = 0;
    int m_backOffMs = 0;
    std::function<void(const QString &)> m_report;
};

// "cannot connect to tcp://host:4001: ..." and the like, for the operator.
QString networkOpenFailureText(NetworkLink::OpenFailure failure, const QString &detail);
