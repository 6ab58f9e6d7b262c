#include "trend/trend_csv.h"

#include "storage/file_replacement.h"
#include "modbus/local_time.h"
#include "trend/trend_ring.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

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

namespace {

// Lines are gathered into a buffer of this size and handed on as it fills: the export takes
// this much memory however many readings the ring holds.
constexpr std::size_t kBufferBytes = 64 * 1024;
// "2026-12-31T09:30:18.123+08:00,255,65535\r\n"
constexpr std::size_t kLongestLine = LocalTimeText::kLength + 1 + 3 + 1 + 5 + 2;

char *decimal(char *out, unsigned value)
{
    char reversed[10];
    int n = 0;
    do {
        reversed[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *out++ = reversed[--n];
    return out;
}

// Writes the ring's lines, buffer by buffer, through handOn; false as soon as handOn is.
bool writeLines(const TrendRing &ring, const std::function<bool(const char *, qint64)> &handOn)
{
    static constexpr char kHeader[] = "time,station,lux\r\n";
    std::vector<char> buffer(kBufferBytes);
    char *const begin = buffer.data();
    char *const full = begin + kBufferBytes - kLongestLine;
    char *out = std::copy(kHeader, kHeader + sizeof kHeader - 1, begin);
    LocalTimeText time;
    const auto [older, newer] = ring.segments();
    for (const std::span<const TrendEntry> run : {older, newer}) {
        for (const TrendEntry &e : run) {
            if (e.kind == TrendEntry::Gap)
                continue;
            out = time.write(out, e.atMs);
            *out++ = ',';
            out = decimal(out, e.station);
            *out++ = ',';
            out = decimal(out, e.lux);
            *out++ = '\r';
            *out++ = '\n';
            if (out >= full) {
                if (!handOn(begin, out - begin))
                    return false;
                out = begin;
            }
        }
    }
    return out == begin || handOn(begin, out - begin);
}

} // namespace

QByteArray trendCsv(const TrendRing &ring)
{
    QByteArray text;
    writeLines(ring, [&text](const char *data, qint64 size) {
        text.append(data, size);
        return true;
    });
    return text;
}

bool writeTrendFile(const QString &path, const QByteArray &content, QString *error)
{
    const QString kind = nonRegularKind(path);
    if (!kind.isEmpty()) {
        if (error)
            *error = kind + QStringLiteral(", not a regular file");
        return false;
    }
    return replaceFileWhole(path, content, error);
}

bool writeTrendCsv(const QString &path, const TrendRing &ring, QString *error)
{
    const QString kind = nonRegularKind(path);
    if (!kind.isEmpty()) {
        if (error)
            *error = kind + QStringLiteral(", not a regular file");
        return false;
    }
    return replaceFileInParts(path, [&ring](const FilePartWriter &write) { return writeLines(ring, write); }, error);
}
