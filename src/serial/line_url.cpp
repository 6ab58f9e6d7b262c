#include "serial/line_url.h"

#include "serial/port_naming.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A COMn file of a URL is one short line; a file larger than this is something else.
constexpr qint64 LongestUrlFile = 1024;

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
    const QFileInfo info(path);
    // A link is a device's name; only a plain file holds a URL.
    if (info.isSymLink() || !info.isFile() || info.size() > LongestUrlFile)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (text.contains(u'\n') || !looksLikeLineUrl(text))
        return std::nullopt;
    const std::optional<LineUrl> url = parseLineUrl(text, error);
    if (!url)
        *error = QStringLiteral("%1: %2").arg(path, *error);
    return url;
}
