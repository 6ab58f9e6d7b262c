#include "app/trend_csv.h"

#include "app/trend_ring.h"
#include "modbus/local_time.h"
#include "serial/whole_file.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// What stands at path, when it is something other than a regular file ("a FIFO (named
// pipe)"); empty for a regular file or a name not taken. A link counts as what it names.
QString nonRegularKind(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return {};
    if (info.isDir())
        return QStringLiteral("a directory");
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISFIFO(st.st_mode))
            return QStringLiteral("a FIFO (named pipe)");
        if (S_ISCHR(st.st_mode))
            return QStringLiteral("a character device");
        if (S_ISBLK(st.st_mode))
            return QStringLiteral("a block device");
        if (S_ISSOCK(st.st_mode))
            return QStringLiteral("a socket");
    }
#endif
    return QStringLiteral("a special file");
}

} // namespace

QByteArray trendCsv(const TrendRing &ring)
{
    QByteArray text = QByteArrayLiteral("time,station,lux\r\n");
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const TrendEntry &e = ring.at(i);
        if (e.kind == TrendEntry::Gap)
            continue;
        text += QByteArray::fromStdString(localIsoTime(e.atMs)) + ',' + QByteArray::number(e.station) + ','
            + QByteArray::number(e.lux) + "\r\n";
    }
    return text;
}

bool writeTrendCsv(const QString &path, const TrendRing &ring, QString *error)
{
    const QString kind = nonRegularKind(path);
    if (!kind.isEmpty()) {
        if (error)
            *error = kind + QStringLiteral(", not a regular file");
        return false;
    }
    return replaceFileWhole(path, trendCsv(ring), error);
}
