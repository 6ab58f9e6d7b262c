#include "storage/file_replacement.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#include <system_error>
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

bool replaceFileInParts(const QString &path, const std::function<bool(const FilePartWriter &write)> &produce,
                        QString *error)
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
    QString reason;
    const FilePartWriter write = [&file, &reason](const char *data, qint64 size) {
        if (!reason.isEmpty())
            return false;
        const qint64 written = file.write(data, size);
        if (written == size)
            return true;
        reason = written < 0 ? file.errorString() : QStringLiteral("only %1 of %2 bytes written").arg(written).arg(size);
        return false;
    };
    if (!produce(write) || !reason.isEmpty()) {
        file.cancelWriting();
        return fail(reason.isEmpty() ? QStringLiteral("the content could not be made") : reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    if (!syncDirectory(QFileInfo(path).absolutePath(), &reason))
        return fail(reason);
    return true;
}

bool replaceFileWhole(const QString &path, const QByteArray &content, QString *error)
{
    return replaceFileInParts(
        path, [&content](const FilePartWriter &write) { return write(content.constData(), content.size()); }, error);
}

namespace {

// Follows a chain of links to the file it ends at, which need not exist yet (a link to a file
// still to be made); a loop ends in nullopt.
std::optional<QFileInfo> finalFile(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth == 40) // the kernel's own limit on links in a path
            return std::nullopt;
        info.setFile(info.symLinkTarget());
    }
    return info;
}

#ifdef Q_OS_UNIX
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    // Closes now, for the result: a file system that writes back on close (NFS) reports its
    // failure here.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        // Linux frees the descriptor even when close() is interrupted; retrying could close
        // another thread's new descriptor.
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int m_fd;
};

bool syncDescriptor(int fd)
{
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}
#endif

} // namespace

namespace {

#ifdef Q_OS_UNIX
// Removes what an interrupted replacement left under the temporary name, when it is a plain
// file; the reason it cannot, or is not ours to remove; empty when the name is free now.
QString removeLeftover(int dir, const QByteArray &temporary, const QString &temporaryPath)
{
    struct stat existing {};
    if (::fstatat(dir, temporary.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(existing.st_mode))
            return QStringLiteral("%1 is %2, not a file this program made: remove it").arg(temporaryPath, kindOf(existing.st_mode));
        // What an interrupted save left: ours by its name alone.
        if (::unlinkat(dir, temporary.constData(), 0) != 0)
            return QStringLiteral("%1: %2").arg(temporaryPath, systemReason(errno));
    } else if (errno != ENOENT) {
        return QStringLiteral("%1: %2").arg(temporaryPath, systemReason(errno));
    }
    return {};
}

// Writes all of content to fd; the reason it could not, or empty.
QString writeWhole(int fd, const QByteArray &content, const QString &temporaryPath)
{
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A full disk often takes part of the bytes first and refuses the rest.
            return n < 0 ? QStringLiteral("%1: %2").arg(temporaryPath, systemReason(errno))
                         : QStringLiteral("%1: only %2 of %3 bytes written").arg(temporaryPath).arg(done).arg(content.size());
        }
    }
    return {};
}
#else
// The same steps through QFile, where there are no directory descriptors to work within.
bool replaceThroughQFile(const QFileInfo &target, const QString &temporaryPath, const QByteArray &content, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo leftover(temporaryPath);
    if (leftover.exists() || leftover.isSymLink()) {
        if (!leftover.isFile() || leftover.isSymLink())
            return fail(QStringLiteral("%1 is not a file this program made: remove it").arg(temporaryPath));
        if (!QFile::remove(temporaryPath))
            return fail(QStringLiteral("%1: cannot remove it").arg(temporaryPath));
    }
    QFile file(temporaryPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    const qint64 written = file.write(content);
    const bool flushed = written == content.size() && file.flush();
    file.close();
    if (!flushed) {
        QFile::remove(temporaryPath);
        return fail(QStringLiteral("%1: only %2 of %3 bytes written").arg(temporaryPath).arg(written).arg(content.size()));
    }
    std::error_code renameError;
    // Replaces an existing file, where QFile::rename would refuse.
    std::filesystem::rename(temporaryPath.toStdWString(), target.absoluteFilePath().toStdWString(), renameError);
    if (renameError) {
        QFile::remove(temporaryPath);
        return fail(QString::fromStdString(renameError.message()));
    }
    return true;
}
#endif

} // namespace

bool replaceFileThrough(const QString &path, const QString &temporaryName, const QByteArray &content, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    const std::optional<QFileInfo> target = finalFile(path);
    if (!target)
        return fail(QStringLiteral("%1: too many levels of links").arg(path));
    const QString dirPath = target->absolutePath();
    const QString temporaryPath = dirPath + u'/' + temporaryName;

#ifdef Q_OS_UNIX
    const QByteArray temporary = QFile::encodeName(temporaryName);
    const QByteArray finalName = QFile::encodeName(target->fileName());

    // Every step works on names within this one descriptor: a directory renamed meanwhile
    // cannot send the temporary file or the rename elsewhere.
    Descriptor dir(::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return fail(QStringLiteral("%1: %2").arg(dirPath, systemReason(errno)));
    // Held until this function returns (the descriptor's close releases it). Without it, a
    // second save's removal of the temporary name would let the first rename the second's
    // unfinished file into place.
    if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return fail(QStringLiteral("%1: another program is saving in this directory").arg(dirPath));
        // A file system without flock (some network ones): go on unguarded; the rename still
        // keeps the file whole.
    }

    if (const QString reason = removeLeftover(dir.get(), temporary, temporaryPath); !reason.isEmpty())
        return fail(reason);

    // The old file's permission bits go to the new one; until they are set, nobody else may
    // open it. A new file gets the usual bits less the umask.
    struct stat old {};
    const bool hadOld = ::fstatat(dir.get(), finalName.constData(), &old, 0) == 0 && S_ISREG(old.st_mode);
    // O_EXCL with O_NOFOLLOW: the file is made here, by this call, and never reached through a
    // link someone put in its place since.
    Descriptor file(::openat(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             hadOld ? 0600 : 0666));
    if (file.get() < 0)
        return fail(QStringLiteral("%1: %2").arg(temporaryPath, systemReason(errno)));
    const auto discard = [&](const QString &reason) {
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return fail(reason);
    };
    if (hadOld)
        ::fchmod(file.get(), old.st_mode & 07777); // if refused, the file stays private: the safe side

    if (const QString reason = writeWhole(file.get(), content, temporaryPath); !reason.isEmpty())
        return discard(reason);
    if (!syncDescriptor(file.get()))
        return discard(QStringLiteral("%1: %2").arg(temporaryPath, systemReason(errno)));
    if (!file.close())
        return discard(QStringLiteral("%1: %2").arg(temporaryPath, systemReason(errno)));
    if (::renameat(dir.get(), temporary.constData(), dir.get(), finalName.constData()) != 0)
        return discard(QStringLiteral("%1: %2").arg(target->absoluteFilePath(), systemReason(errno)));
    // EINVAL: the file system has no way to sync a directory.
    if (!syncDescriptor(dir.get()) && errno != EINVAL)
        return fail(QStringLiteral("%1: %2").arg(dirPath, systemReason(errno)));
    return true;
#else
    return replaceThroughQFile(*target, temporaryPath, content, error);
#endif
}
