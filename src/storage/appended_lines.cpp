#include "storage/appended_lines.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#else
#include <io.h>
#include <windows.h>
#endif

namespace {

// The line goes to the disk itself, not only to the system's cache.
bool syncToDisk(QFile &file, QString *error)
{
#ifdef Q_OS_UNIX
    int result = 0;
    do {
        result = ::fsync(file.handle());
    } while (result != 0 && errno == EINTR);
    // EINVAL: a file (a pipe, /dev/stdout) that cannot be synced is written all the same.
    if (result != 0 && errno != EINVAL) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#else
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle != INVALID_HANDLE_VALUE && !FlushFileBuffers(handle) && GetLastError() != ERROR_INVALID_HANDLE) {
        *error = QStringLiteral("the disk did not take the line (error %1)").arg(GetLastError());
        return false;
    }
#endif
    return true;
}

} // namespace

bool AppendedLines::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    // Unbuffered: each write meets the disk's refusal at once.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot open %1 to add to it: %2").arg(path, m_file.errorString());
        return false;
    }
    if (m_file.size() > 0) {
        char last = '\n';
        m_needsBreak = m_file.seek(m_file.size() - 1) && m_file.getChar(&last) && last != '\n';
    }
    return true;
}

bool AppendedLines::append(const QByteArray &line, QString *error)
{
    const QByteArray bytes = (m_needsBreak ? QByteArray("\n") : QByteArray()) + line + '\n';
    if (m_file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("cannot write to %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    m_needsBreak = false;
    QString reason;
    if (!syncToDisk(m_file, &reason)) {
        *error = QStringLiteral("cannot write to %1: %2").arg(m_file.fileName(), reason);
        return false;
    }
    return true;
}
