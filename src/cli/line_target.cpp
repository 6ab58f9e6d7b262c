/*
 * Decides which device or network line a run opens and at what rate. Values from the command line
 * come first, and the stored settings are read only when one of the two is missing. The port is
 * then settled as a URL, a COMn name or a plain path, and a COMn may still turn out to stand for a
 * URL. The rate comes last. Each refusal returns nullopt with its reason in *error.
 */
#include "cli/line_target.h"

#include "serial/port_naming.h"
#include "storage/settings_file.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// Reads "COM4" or " com4 " as 4. COM0 and COM40000 give nullopt and are then treated as a plain
// path. Five digits at most keep toInt() from overflowing, and 32767 is the largest value the
// return type holds.
std::optional<std::int16_t> comNumber(const QString &port)
{
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,5})$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = com.match(port.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int n = match.captured(1).toInt();
    if (n < 1 || n > 32767)
        return std::nullopt;
    return std::int16_t(n);
}

} // namespace

std::optional<LineTarget> resolveLineTarget(const std::optional<QString> &port, const std::optional<qint32> &givenBaud,
                                            const QString &settingsDir, QString *error)
{
    // A gateway's line has the gateway's rate: nothing here times it, and none need be given.
    std::optional<qint32> baud = givenBaud;
    // The rate is only a filler, but it keeps the settings file from being required when just such
    // a port is given.
    if (!baud && port && looksLikeLineUrl(*port) && port->trimmed().startsWith(QLatin1String("modbus-tcp:"), Qt::CaseInsensitive))
        baud = DefaultCommRate;
    // Filled whenever port or baud is missing, or the function has returned; the uses of stored
    // further down rely on this.
    std::optional<StoredSettings> stored;
    const QString settingsPath = settingsFilePath(settingsDir);
    if (!port || !baud) {
        if (settingsDir.isEmpty()) {
            *error = QStringLiteral("no %1 and no settings directory to read comm.set from: give --port and --baud")
                         .arg(port ? QStringLiteral("--baud") : QStringLiteral("--port"));
            return std::nullopt;
        }
        stored = readSettingsFile(settingsPath);
        if (!stored) {
            *error = QStringLiteral("no %1 and no usable settings file %2: give --port (COMn or a device path) and --baud")
                         .arg(port ? QStringLiteral("--baud") : QStringLiteral("--port"), QDir::toNativeSeparators(settingsPath));
            return std::nullopt;
        }
    }

    LineTarget target;
    if (port && looksLikeLineUrl(*port)) {
        target.url = parseLineUrl(*port, error);
        if (!target.url)
            return std::nullopt;
        target.name = target.device = target.url->text;
    } else if (port) {
        target.name = port->trimmed();
        if (const std::optional<std::int16_t> n = comNumber(target.name)) {
            // The name is rebuilt from the number, so "com4" and "COM4" are reported alike.
            target.name = comName(*n);
            target.device = portDeviceName(*n, settingsDir);
        } else {
            target.device = target.name;
        }
    } else {
        if (stored->CommNum < 1) {
            *error = QStringLiteral("%1 names port %2, which is none: give --port")
                         .arg(QDir::toNativeSeparators(settingsPath)).arg(stored->CommNum);
            return std::nullopt;
        }
        target.name = comName(stored->CommNum);
        target.device = portDeviceName(stored->CommNum, settingsDir);
    }

    // A file COMn in the settings directory whose one line is a URL makes port n that line.
    if (const std::optional<std::int16_t> n = comNumber(target.name)) {
        // networkPort() returns nothing both for a port without a URL and for a failure; the text
        // in *error tells them apart, so an old text must go first.
        error->clear();
        target.url = networkPort(*n, settingsDir, error);
        if (!target.url && !error->isEmpty())
            return std::nullopt;
        // Only the device changes; name stays COMn, as the operator knows it.
        if (target.url)
            target.device = target.url->text;
    }

    // A rate in hand wins over the stored one, where 0 stands for the default and a negative
    // number is refused.
    if (baud) {
        target.baudRate = *baud;
    } else if (stored->CommRate == 0) {
        target.baudRate = DefaultCommRate;
    } else if (stored->CommRate < 0) {
        *error = QStringLiteral("%1 holds the rate %2, which is none: give --baud")
                     .arg(QDir::toNativeSeparators(settingsPath)).arg(stored->CommRate);
        return std::nullopt;
    } else {
        target.baudRate = stored->CommRate;
    }
    return target;
}
