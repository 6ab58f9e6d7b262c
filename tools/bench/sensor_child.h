#pragma once

#include "app/main_window.h"
#include "serial/qt_comm_control.h"
#include "support/recording_prompter.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The path of the named program in this program's own directory, where the build puts the
// sensor, kv4730-cli and the start-up probes.
QString besideBench(const char *name);

// The program's line settings in dir, as it reads them at start-up: COM4 at 9600 baud, where
// the sensor's link is. False with a reason when the file cannot be written.
bool writeCommSet(const QString &dir, QString *error);

// The program's window with its own serial control, started in a directory as the program
// starts beside itself; its message boxes are recorded, not shown.
struct BenchWindow
{
    explicit BenchWindow(const QString &dir) : comm(dir), window(comm, prompter, dir) {}

    QtCommControl comm;
    RecordingPrompter prompter;
    MainWindow window;
};

// writeCommSet into dir, then the window started there; null, with the reason, when the file
// cannot be written or the window's start-up did not open COM4.
std::unique_ptr<BenchWindow> startBenchWindow(const QString &dir, QString *error);

// The virtual sensor as a child process with its COM4 link in a given directory. Its frame
// log goes to a file: a pipe nobody drains while libmodbus blocks would stall the sensor.
class SensorChild
{
public:
    SensorChild(const QString &program, const QString &directory);
    ~SensorChild();

    // Starts the sensor and waits (up to 5 s) for its link; false with a reason otherwise.
    bool start(const QStringList &arguments, QString *error);
    QString linkPath() const { return m_link; }
    QString logPath() const { return m_logPath; }

private:
    QProcess m_process;
    QString m_link;
    QString m_logPath;
};
