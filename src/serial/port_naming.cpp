#include "serial/port_naming.h"

#include "serial/line_url.h"

#include <QDir>
#include <QFileInfo>

QString comName(std::int16_t n)
{
    return QStringLiteral("COM") + QString::number(n);
}

namespace {

#ifndef Q_OS_WIN
// QFileInfo::exists() follows links, so a dangling link has to be asked for separately.
bool namesSomething(const QFileInfo &info)
{
    return info.exists() || info.isSymLink();
}

QFileInfo besideProgram(std::int16_t n, const QString &programDir)
{
    // QSerialPort takes only an absolute name as a path; anything else it looks up in /dev.
    return QFileInfo(QDir(programDir).absoluteFilePath(comName(n)));
}

QString pcSerialPort(std::int16_t n)
{
    return QStringLiteral("/dev/ttyS") + QString::number(n - 1);
}
#endif

} // namespace

QString portDeviceName(std::int16_t n, const QString &programDir)
{
    if (n < 1)
        return {};
#ifdef Q_OS_WIN
    Q_UNUSED(programDir);
    return comName(n);
#else
    // No settings directory: no links, and none looked for in the working directory instead.
    if (programDir.isEmpty())
        return pcSerialPort(n);
    const QFileInfo local = besideProgram(n, programDir);
    return namesSomething(local) ? local.absoluteFilePath() : pcSerialPort(n);
#endif
}

QString portDescription(std::int16_t n, const QString &programDir)
{
    if (const std::optional<LineUrl> url = networkPort(n, programDir))
        return url->text;
#ifndef Q_OS_WIN
    if (n >= 1 && !programDir.isEmpty()) {
        const QFileInfo local = besideProgram(n, programDir);
        if (local.isSymLink())
            return local.symLinkTarget();
    }
#endif
    return portDeviceName(n, programDir);
}
