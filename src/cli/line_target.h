#pragma once

#include <QString>

#include <optional>

// The device and rate a run talks on: --port and --baud where given, comm.set for the rest.
struct LineTarget
{
    QString device;   // the path opened
    QString name;     // as the operator named it ("COM4", "/dev/ttyUSB0")
    qint32 baudRate = 0;
};

// nullopt with the reason in *error when neither the options nor comm.set tell it.
std::optional<LineTarget> resolveLineTarget(const std::optional<QString> &port, const std::optional<qint32> &baud,
                                            const QString &settingsDir, QString *error);
