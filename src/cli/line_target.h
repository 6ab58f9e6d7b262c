#pragma once

#include "serial/line_url.h"

#include <QString>

#include <optional>

// The device (or network line) and rate a run talks on: --port and --baud where given, comm.set for the rest.
struct LineTarget
{
    QString device;   // the path opened
    QString name;     // as the operator named it ("COM4", "/dev/ttyUSB0")
    qint32 baudRate = 0; // of the line; behind a device server or gateway, its rate there
    // A line at a distance, named by --port or by a COMn file whose one line is its URL.
    std::optional<LineUrl> url;
};

// nullopt with the reason in *error when neither the options nor comm.set tell it.
std::optional<LineTarget> resolveLineTarget(const std::optional<QString> &port, const std::optional<qint32> &baud,
                                            const QString &settingsDir, QString *error);
