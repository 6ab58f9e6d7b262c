/*
 * Estimates how many milliseconds an adapter may delay a reply, and says how it knows. The checks
 * run from certain to assumed: pseudo-terminal, no hardware, a readable timer, and then the kind
 * of port.
 */
#include "master/adapter_allowance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

AdapterAllowance findAdapterAllowance(const QString &device, bool lowLatencyGranted, const QString &sysfsRoot)
{
#ifdef Q_OS_WIN
    Q_UNUSED(lowLatencyGranted);
    Q_UNUSED(sysfsRoot);
    return {AdapterAllowance::UsbDefaultMs,
            QStringLiteral("%1 may be a USB adapter (Windows does not say)").arg(device)};
#endif
    // A link such as one under /dev/serial/by-id is resolved to its tty, whose name sysfs uses. A
    // path that does not exist resolves to nothing and is used as given.
    const QString real = QFileInfo(device).canonicalFilePath();
    const QString path = real.isEmpty() ? device : real;
    const QString name = QFileInfo(path).fileName();
    if (path.startsWith(QLatin1String("/dev/pts/")) || path == QLatin1String("/dev/ptmx"))
        return {0, QStringLiteral("a pseudo-terminal")};

    // The tty's device link leads to the port that drives it; a tty without one is virtual.
    const QString deviceLink = sysfsRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/device");
    const QString port = QFileInfo(deviceLink).canonicalFilePath();
    if (port.isEmpty())
        return {0, QStringLiteral("%1 has no hardware behind it").arg(name)};

    QFile timer(port + QStringLiteral("/latency_timer"));
    if (timer.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int ms = timer.readAll().trimmed().toInt(&ok);
        // An unreadable number or one outside 0 to 255 is ignored, and the port's place in the
        // device tree decides instead.
        if (ok && ms >= 0 && ms <= 255)
            return {ms, QStringLiteral("latency_timer of %1").arg(name)};
    }
    // A port on a USB bus lies below the host controller's usbN in the device tree.
    const bool usb = port.contains(QLatin1String("/usb"));
    if (!usb)
        return {0, QStringLiteral("%1 is a built-in UART").arg(name)};
    if (lowLatencyGranted)
        return {1, QStringLiteral("%1 is in low-latency mode").arg(name)};
    return {AdapterAllowance::UsbDefaultMs, QStringLiteral("%1 is a USB adapter that shows no latency timer").arg(name)};
}
