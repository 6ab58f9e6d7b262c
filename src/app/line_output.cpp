#include "app/line_output.h"

#ifdef Q_OS_UNIX
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

LineOutput::~LineOutput()
{
    close();
}

bool LineOutput::open(const QString &path, QString *error)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK both for the open (a FIFO without a reader fails with ENXIO instead of
    // waiting) and for every write after it. O_NOCTTY: a terminal named here must not become
    // the program's controlling terminal.
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int failure = errno;
        struct stat st {};
        if (error)
            *error = failure == ENXIO && ::stat(name.constData(), &st) == 0 && S_ISFIFO(st.st_mode)
                ? QStringLiteral("no program has the FIFO open for reading")
                : reasonOf(failure);
        return false;
    }
    struct stat st {};
    m_regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    m_fd = fd;
    m_midLine = false;
    m_error.clear();
    return true;
}

bool LineOutput::isOpen() const
{
    return m_fd >= 0;
}

void LineOutput::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

qint64 LineOutput::write(const QByteArray &text)
{
    if (m_fd < 0 || text.isEmpty())
        return 0;
    // The end of a line cut short goes out in the same write as what follows it.
    const QByteArray bytes = m_midLine ? '\n' + text : text;
    const qsizetype own = bytes.size() - text.size();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            // A regular file takes a short write only at a limit (a full disk); the next
            // write says which. Anything else is full for now.
            if (m_regular)
                continue;
            break;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        m_error = reasonOf(n < 0 ? errno : EIO);
        return -1;
    }
    if (done > 0)
        m_midLine = bytes.at(done - 1) != '\n';
    return qMax<qint64>(0, done - own);
}

#else // Qt's own file, where there are neither FIFOs to wait on nor SIGPIPE.

LineOutput::~LineOutput() = default;

bool LineOutput::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    if (error)
        *error = m_file.errorString();
    return false;
}

bool LineOutput::isOpen() const
{
    return m_file.isOpen();
}

void LineOutput::close()
{
    m_file.close();
}

qint64 LineOutput::write(const QByteArray &text)
{
    if (!m_file.isOpen())
        return 0;
    const qint64 n = m_file.write(text);
    if (n < text.size()) {
        m_error = m_file.errorString();
        return -1;
    }
    return n;
}

#endif
