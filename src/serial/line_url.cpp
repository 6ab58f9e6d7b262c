#include "serial/line_url.h"

#include "serial/port_naming.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// A COMn file of a URL is one short line; a file larger than this is something else.
constexpr qint64 LongestUrlFile = 1024;

#ifdef Q_OS_WIN
// Windows takes COM1..COM9 (and CON, AUX, NUL ...) in any folder for the device of that name:
// "C:\...\kv4730-tool\COM5" opens the serial port. A path in its \\?\ form is taken as it is
// written, so the file of that name is reached; such a path must be absolute and clean.
std::wstring verbatimPath(const QString &path)
{
    // Joined as text: Windows' own making of a full path (GetFullPathName) turns COM5 into \\.\COM5.
    QString clean = QDir::cleanPath(path);
    if (QDir::isRelativePath(clean))
        clean = QDir::cleanPath(QDir::current().absoluteFilePath(clean));
    const QString native = QDir::toNativeSeparators(clean);
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return native.toStdWString();
    if (native.startsWith(QLatin1String("\\\\"))) // \\server\share\...
        return (QLatin1String("\\\\?\\UNC\\") + native.mid(2)).toStdWString();
    return (QLatin1String("\\\\?\\") + native).toStdWString();
}
#endif

// The file's bytes when it is a plain file (not a link, a folder or a device) of at most
// LongestUrlFile bytes; nullopt otherwise.
std::optional<QByteArray> smallPlainFile(const QString &path)
{
#ifdef Q_OS_WIN
    // The reparse point itself, not what it leads to: a link is a device's name.
    const HANDLE file = CreateFileW(verbatimPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info)
        && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && info.nFileSizeHigh == 0
        && info.nFileSizeLow <= LongestUrlFile) {
        QByteArray buffer(qsizetype(info.nFileSizeLow), Qt::Uninitialized);
        DWORD read = 0;
        if (ReadFile(file, buffer.data(), DWORD(buffer.size()), &read, nullptr)) {
            buffer.truncate(qsizetype(read));
            bytes = buffer;
        }
    }
    CloseHandle(file);
    return bytes;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > LongestUrlFile)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(LongestUrlFile);
#endif
}

} // namespace

bool looksLikeLineUrl(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text.trimmed()).hasMatch();
}

std::optional<LineUrl> parseLineUrl(const QString &text, QString *error)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    LineUrl line;
    line.text = trimmed;
    const QString scheme = url.scheme().toLower();
    int defaultPort = -1;
    if (scheme == QLatin1String("tcp")) {
        line.kind = LineUrl::Kind::Tcp;
    } else if (scheme == QLatin1String("rfc2217")) {
        line.kind = LineUrl::Kind::Rfc2217;
    } else if (scheme == QLatin1String("modbus-tcp")) {
        line.kind = LineUrl::Kind::ModbusTcp;
        defaultPort = 502; // Modbus TCP's registered port
    } else {
        *error = QStringLiteral("%1: not a line; a line at a distance is tcp://HOST:PORT, rfc2217://HOST:PORT or "
                                "modbus-tcp://HOST[:PORT]").arg(trimmed);
        return std::nullopt;
    }
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !(url.path().isEmpty() || url.path() == u"/")
        || url.hasQuery() || url.hasFragment()) {
        *error = QStringLiteral("%1: give it as %2://HOST%3").arg(trimmed, scheme, defaultPort < 0 ? ":PORT" : "[:PORT]");
        return std::nullopt;
    }
    const int port = url.port(defaultPort);
    if (port < 1 || port > 65535) {
        *error = QStringLiteral("%1: %2").arg(trimmed, port < 0 ? QStringLiteral("the port is missing (HOST:PORT)")
                                                                : QStringLiteral("the port is none (1-65535)"));
        return std::nullopt;
    }
    line.host = url.host();
    line.port = quint16(port);
    return line;
}

std::optional<LineUrl> networkPort(std::int16_t n, const QString &settingsDir, QString *error)
{
    if (n < 1 || settingsDir.isEmpty())
        return std::nullopt;
    QString ignored;
    return lineUrlInFile(QDir(settingsDir).filePath(comName(n)), error ? error : &ignored);
}

std::optional<LineUrl> lineUrlInFile(const QString &path, QString *error)
{
    // A link is a device's name; only a plain file holds a URL.
    const std::optional<QByteArray> bytes = smallPlainFile(path);
    if (!bytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(*bytes).trimmed();
    if (text.contains(u'\n') || !looksLikeLineUrl(text))
        return std::nullopt;
    const std::optional<LineUrl> url = parseLineUrl(text, error);
    if (!url)
        *error = QStringLiteral("%1: %2").arg(path, *error);
    return url;
}
