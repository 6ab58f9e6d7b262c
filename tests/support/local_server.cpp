#include "local_server.h"

#include <QDeadlineTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int connectTo(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return s;
    ::close(s);
    return -1;
}

} // namespace

int freeLocalPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back; 0 is returned
    // if either call fails.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

bool waitForListening(int port, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        if (const int s = connectTo(port); s >= 0) {
            ::close(s);
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

QByteArray httpGet(int port, const QString &path, QString *error, int waitMs)
{
    const int s = connectTo(port);
    if (s < 0) {
        *error = QStringLiteral("nothing listens on port %1").arg(port);
        return {};
    }
    // With HTTP/1.0 the server closes the connection after its response, and that close ends the
    // read loop below.
    const QByteArray request = "GET " + path.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the server into an error return instead of a
    // SIGPIPE that would end the test.
    if (::send(s, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(s);
        *error = QStringLiteral("the request was not sent");
        return {};
    }
    QByteArray response;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        pollfd fd{s, POLLIN, 0};
        // One deadline covers the whole response, so a server that trickles bytes cannot extend
        // the wait; the clamp matters because a negative timeout would make poll wait forever.
        if (::poll(&fd, 1, int(qMax<qint64>(deadline.remainingTime(), 0))) <= 0) {
            *error = QStringLiteral("no whole response within %1 ms").arg(waitMs);
            ::close(s);
            return {};
        }
        char buffer[4096];
        const ssize_t n = ::read(s, buffer, sizeof buffer);
        if (n <= 0)
            break;
        response.append(buffer, n);
    }
    ::close(s);
    const qsizetype headerEnd = response.indexOf("\r\n\r\n");
    // In "HTTP/1.1 200 OK" the status code is the three characters from index 9.
    if (!response.startsWith("HTTP/1.") || headerEnd < 0 || response.mid(9, 3) != "200") {
        *error = QStringLiteral("response: ") + QString::fromUtf8(response.left(200));
        return {};
    }
    return response.mid(headerEnd + 4);
}
