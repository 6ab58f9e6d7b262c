#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The path of the named program in this program's own directory, where the build puts the
// sensor, kv4730-cli and the start-up probes.
QString besideBench(const char *name);

// The virtual sensor (kv4730-sim beside the bench) as a child process, its COM4 link in a
// directory of its own, where the window under test starts as it starts beside itself. Its
// frame log goes to a file there: a pipe nobody drains while libmodbus blocks would stall the
// sensor.
class SensorChild
{
public:
    // A light of 500 lx, or with varyingLight the sensor's daylight curve and its noise, which
    // changes with every reading.
    explicit SensorChild(bool varyingLight = false);
    ~SensorChild();
    SensorChild(const SensorChild &) = delete;
    SensorChild &operator=(const SensorChild &) = delete;

    // Starts the sensor with the extra arguments and waits (up to 5 s) for its link;
    // false with a reason otherwise.
    bool start(const QStringList &arguments, QString *error);
    QString linkPath() const { return m_link; }
    QString directory() const { return m_directory.path(); }

private:
    QTemporaryDir m_directory;
    QProcess m_process;
    QString m_link;
    QString m_logPath;
};
