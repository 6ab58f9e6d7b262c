#include "serial/network_link.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif
#ifdef Q_OS_WIN
#include <winsock2.h>
#include <mstcpip.h>
#endif

namespace {

constexpr int FirstBackOffMs = 500;
constexpr int LongestBackOffMs = 16'000;
// How long an RFC 2217 server may take to answer SET-BAUDRATE.
constexpr int RateAnswerMs = 2000;

int waitMs(const QDeadlineTimer &deadline)
{
    // Whole milliseconds, rounded up: never earlier than the deadline.
    const qint64 remainingNs = deadline.remainingTimeNSecs();
    return remainingNs <= 0 ? 0 : int((remainingNs + 999'999) / 1'000'000);
}

void keepAlive(QTcpSocket &socket)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Each request is a small segment that must go at once.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
#ifdef Q_OS_LINUX
    // A peer gone without a word (a device server switched off, a cable pulled) is found
    // after 5 s of quiet and three unanswered probes 2 s apart, not after the system's 2 hours.
    const int fd = int(socket.socketDescriptor());
    const int idle = 5, interval = 2, count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#elif defined(Q_OS_WIN)
    // The same quiet of 5 s; Windows sends its ten probes 2 s apart.
    tcp_keepalive values{1, 5000, 2000};
    DWORD returned = 0;
    ::WSAIoctl(SOCKET(socket.socketDescriptor()), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr);
#endif
}

// A device server that holds its line for another client says so in words and hangs up
// (ser2net: "Port already in use"): text that ends in a line break, where a line carries frames.
bool looksLikeRefusal(const QByteArray &bytes)
{
    if (bytes.size() < 4 || !bytes.endsWith('\n'))
        return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F); });
}

} // namespace

NetworkLink::NetworkLink(const LineUrl &url, qint32 baudRate, int connectTimeoutMs)
    : m_url(url)
    , m_baudRate(baudRate)
    , m_connectTimeoutMs(connectTimeoutMs)
{
    m_clock.start();
}

NetworkLink::OpenFailure NetworkLink::open(QString *detail)
{
    // A device server frees its device a moment after its last client left (ser2net: some
    // 100 ms), and turns clients away until then: a refusal is taken as final only once it
    // has lasted the connect time-out.
    const QDeadlineTimer deadline(m_connectTimeoutMs);
    OpenFailure failure = connectOnce(detail);
    while (failure == OpenFailure::SecondClient && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(100, deadline.remainingTime())));
        failure = connectOnce(detail);
    }
    return failure;
}

NetworkLink::OpenFailure NetworkLink::connectOnce(QString *detail)
{
    m_socket.abort();
    m_pending.clear();
    m_telnet = TelnetComPort();
    // The name is resolved and the connection made within the one time-out, on an event loop
    // of its own: a blocking lookup could outlast any time-out.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    qint64 connectingSinceNs = -1;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(&m_socket, &QAbstractSocket::stateChanged, &loop, [&](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState)
            connectingSinceNs = m_clock.nsecsElapsed();
    });
    QObject::connect(&m_socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&m_socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    timer.start(m_connectTimeoutMs);
    m_socket.connectToHost(m_url.host, m_url.port);
    if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.error() == QAbstractSocket::UnknownSocketError)
        loop.exec();
    QObject::disconnect(&m_socket, nullptr, &loop, nullptr);
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        const QAbstractSocket::SocketError error = m_socket.error();
        *detail = timedOut ? QStringLiteral("no connection within %1 ms (--connect-timeout)").arg(m_connectTimeoutMs)
                           : m_socket.errorString();
        m_socket.abort();
        if (timedOut)
            return OpenFailure::TimedOut;
        switch (error) {
        case QAbstractSocket::HostNotFoundError:
            return OpenFailure::NotFound;
        case QAbstractSocket::ConnectionRefusedError:
            return OpenFailure::Refused;
        default:
            return OpenFailure::Other;
        }
    }
    m_roundTripNs = connectingSinceNs < 0 ? 0 : m_clock.nsecsElapsed() - connectingSinceNs;
    keepAlive(m_socket);
    m_connected = true;
    if (m_url.kind == LineUrl::Kind::Rfc2217) {
        m_socket.write(TelnetComPort::greeting());
        if (!sendRate(m_baudRate, detail)) {
            const bool refused = m_telnet.comPortRefused();
            m_socket.abort();
            m_connected = false;
            return refused ? OpenFailure::NotRfc2217 : (m_pending.isEmpty() ? OpenFailure::Other : OpenFailure::SecondClient);
        }
    } else {
        // A device server that turns a second client away says so at once, within a round
        // trip or two of the connection: a short look finds its words before the first request.
        const int lookMs = int(std::clamp<qint64>(2 * m_roundTripNs / 1'000'000 + 2, 2, 200));
        if (m_socket.waitForReadyRead(lookMs)) {
            m_pending = m_socket.readAll();
            if (looksLikeRefusal(m_pending) || m_socket.waitForDisconnected(looksLikeRefusal(m_pending) ? 200 : 0)) {
                *detail = QString::fromLatin1(m_pending).trimmed();
                m_socket.abort();
                m_connected = false;
                return OpenFailure::SecondClient;
            }
        }
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            *detail = QStringLiteral("the device server closed the connection at once");
            m_connected = false;
            return OpenFailure::SecondClient;
        }
    }
    return OpenFailure::None;
}

bool NetworkLink::sendRate(qint32 baudRate, QString *detail)
{
    m_telnet.forgetConfirmedBaudRate();
    m_socket.write(TelnetComPort::lineSettings(baudRate));
    m_socket.flush();
    QDeadlineTimer deadline(RateAnswerMs);
    while (!m_telnet.confirmedBaudRate()) {
        if (m_telnet.comPortRefused()) {
            *detail = QStringLiteral("the server refuses COM-PORT-OPTION: no RFC 2217 server (tcp:// is the raw mode)");
            return false;
        }
        if (!m_socket.waitForReadyRead(waitMs(deadline))) {
            if (m_socket.state() != QAbstractSocket::ConnectedState) {
                *detail = m_pending.isEmpty() ? QStringLiteral("the device server closed the connection")
                                              : QString::fromLatin1(m_pending).trimmed();
                return false;
            }
            *detail = QStringLiteral("the server did not answer the rate %1 within %2 ms").arg(baudRate).arg(RateAnswerMs);
            return false;
        }
        m_pending += decode(m_socket.readAll());
        if (looksLikeRefusal(m_pending) && m_socket.waitForDisconnected(200)) {
            *detail = QString::fromLatin1(m_pending).trimmed();
            return false;
        }
    }
    // A server may take another rate than asked (the nearest its UART has).
    if (*m_telnet.confirmedBaudRate() != baudRate) {
        *detail = QStringLiteral("the server set the rate %1 in place of %2").arg(*m_telnet.confirmedBaudRate()).arg(baudRate);
        return false;
    }
    // What the line carried before the rate changed belongs to no request.
    m_pending.clear();
    return true;
}

void NetworkLink::dropConnection(const QString &why)
{
    m_socket.abort();
    m_connected = false;
    m_backOffMs = FirstBackOffMs;
    m_nextAttemptMs = m_clock.elapsed();
    report(QStringLiteral("connection to %1 lost (%2); the line counts as silent until it is made again").arg(m_url.text, why));
}

bool NetworkLink::reconnectIfDue()
{
    if (m_connected)
        return true;
    if (m_clock.elapsed() < m_nextAttemptMs)
        return false;
    QString detail;
    if (connectOnce(&detail) == OpenFailure::None) {
        report(QStringLiteral("connection to %1 made again").arg(m_url.text));
        m_backOffMs = 0;
        return true;
    }
    report(QStringLiteral("connection to %1 not made again (%2); next try in %3 s")
               .arg(m_url.text, detail).arg(double(m_backOffMs) / 1000.0, 0, 'g', 3));
    m_nextAttemptMs = m_clock.elapsed() + m_backOffMs;
    m_backOffMs = std::min(2 * m_backOffMs, LongestBackOffMs);
    return false;
}

bool NetworkLink::write(const QByteArray &bytes)
{
    // A line that is down takes the request and never answers it, as a silent line does.
    if (!reconnectIfDue())
        return true;
    const QByteArray wire = encode(bytes);
    if (m_socket.write(wire) != wire.size()) {
        dropConnection(m_socket.errorString());
        return true;
    }
    // Hand the bytes to the system now: the reply's time-out runs from here.
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(1000)) {
            dropConnection(m_socket.errorString());
            return true;
        }
    }
    return true;
}

QByteArray NetworkLink::encode(const QByteArray &bytes) const
{
    return m_url.kind == LineUrl::Kind::Rfc2217 ? TelnetComPort::escape(bytes) : bytes;
}

QByteArray NetworkLink::decode(const QByteArray &raw)
{
    if (m_url.kind != LineUrl::Kind::Rfc2217)
        return raw;
    QByteArray reply;
    const QByteArray data = m_telnet.take(raw, &reply);
    if (!reply.isEmpty())
        m_socket.write(reply);
    return data;
}

QByteArray NetworkLink::read(QDeadlineTimer deadline)
{
    if (!m_pending.isEmpty())
        return std::exchange(m_pending, {});
    for (;;) {
        if (!m_connected) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<qint64>(deadline.remainingTimeNSecs(), 0)));
            return {};
        }
        if (m_socket.bytesAvailable() > 0 || m_socket.waitForReadyRead(waitMs(deadline))) {
            const QByteArray data = decode(m_socket.readAll());
            if (!data.isEmpty())
                return data;
            continue; // telnet negotiation only
        }
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            dropConnection(m_socket.error() == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("closed by the far end")
                                                                                       : m_socket.errorString());
            continue;
        }
        if (deadline.hasExpired())
            return {};
    }
}

QByteArray NetworkLink::takeArrived()
{
    return std::exchange(m_pending, {}) + decode(m_socket.readAll());
}

void NetworkLink::send(const QByteArray &bytes)
{
    m_socket.write(encode(bytes));
    m_socket.flush();
}

bool NetworkLink::setBaudRate(qint32 baudRate)
{
    if (!m_url.setsRate())
        return false;
    m_baudRate = baudRate;
    if (!m_connected)
        return true; // set when the connection is made again
    QString detail;
    if (sendRate(baudRate, &detail))
        return true;
    report(QStringLiteral("%1: %2").arg(m_url.text, detail));
    return false;
}

QString networkOpenFailureText(NetworkLink::OpenFailure failure, const QString &detail)
{
    switch (failure) {
    case NetworkLink::OpenFailure::NotFound:
        return QStringLiteral("the host name does not resolve (%1)").arg(detail);
    case NetworkLink::OpenFailure::Refused:
        return QStringLiteral("the connection was refused: nothing listens at that port");
    case NetworkLink::OpenFailure::SecondClient:
        return QStringLiteral("the device server refuses a second client while another holds the line (it said: %1)")
            .arg(detail.isEmpty() ? QStringLiteral("nothing") : detail);
    default:
        return detail;
    }
}
