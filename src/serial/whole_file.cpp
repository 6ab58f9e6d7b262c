#include "serial/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A rename is durable only once the directory that holds the new name is on disk.
bool syncDirectory(const QString &dirPath, QString *reason)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // a directory we may write but not open is synced by the system in its time
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    const int failure = result == 0 ? 0 : errno;
    ::close(fd);
    // EINVAL: the file system has no way to sync a directory.
    if (failure != 0 && failure != EINVAL) {
        *reason = QString::fromLocal8Bit(std::strerror(failure));
        return false;
    }
#else
    Q_UNUSED(dirPath);
    Q_UNUSED(reason);
#endif
    return true;
}

} // namespace

bool replaceFileWhole(const QString &path, const QByteArray &content, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    QSaveFile file(path);
    // Unbuffered, so that write() itself meets the disk's refusal: Qt 6.4's commit() does not
    // notice bytes that its buffer failed to write (a full disk), and would install a torn file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    const qint64 written = file.write(content);
    if (written != content.size()) {
        const QString reason = written < 0 ? file.errorString()
                                           : QStringLiteral("only %1 of %2 bytes written").arg(written).arg(content.size());
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    QString reason;
    if (!syncDirectory(QFileInfo(path).absolutePath(), &reason))
        return fail(reason);
    return true;
}
