#include "support/pty_pair.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Raw from the start: bytes sent before the program opens its side must neither echo
    // back nor wait for a line end.
    termios raw{};
    if (::tcgetattr(m_slave, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(m_slave, TCSANOW, &raw);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The slave descriptor stays open, so that the program closing and reopening its side is
    // not a hang-up; only hangUp() is.
}

PtyPair::~PtyPair()
{
    hangUp();
    if (m_slave >= 0)
        ::close(m_slave);
}

bool PtyPair::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

qint64 PtyPair::stream(qint64 total, const QByteArray &pattern)
{
    if (m_master < 0 || pattern.isEmpty())
        return 0;
    // One block of whole patterns plus one more, so that a write can start anywhere in the
    // pattern and still find a long run ahead of it.
    QByteArray block;
    while (block.size() < 65536)
        block += pattern;
    block += pattern;
    const qint64 runLength = block.size() - pattern.size();

    qint64 sent = 0;
    QEventLoop loop;
    QSocketNotifier writable(m_master, QSocketNotifier::Write);
    // The program's side drains what the line holds after the last write; nothing signals
    // that, so its input queue is looked at until it is empty.
    QTimer drained;
    drained.setInterval(1);
    QObject::connect(&drained, &QTimer::timeout, &loop, [&] {
        if (unreadByProgram() <= 0)
            loop.quit();
    });
    QObject::connect(&writable, &QSocketNotifier::activated, &loop, [&] {
        while (sent < total) {
            const qint64 at = sent % pattern.size();
            const auto size = size_t(std::min(total - sent, runLength));
            const ssize_t n = ::write(m_master, block.constData() + at, size);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                return;
            } else {
                loop.quit();
                return;
            }
        }
        writable.setEnabled(false);
        drained.start();
    });
    loop.exec();
    return sent;
}

int PtyPair::unreadByProgram() const
{
    int unread = 0;
    if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &unread) != 0)
        return -1;
    return unread;
}

QByteArray PtyPair::received()
{
    if (m_master < 0)
        return m_received;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0)
            m_received.append(chunk, n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    return m_received;
}

bool PtyPair::lineSettings(termios *settings) const
{
    // On Linux the master's terminal calls act on the slave's settings.
    return m_master >= 0 && ::tcgetattr(m_master, settings) == 0;
}

void PtyPair::hangUp()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}
