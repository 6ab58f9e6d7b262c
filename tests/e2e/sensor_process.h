#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The virtual sensor as a child process, making its COMn link in a given directory. Its frame
// log is kept so that a failing test can show what went over the line.
class SensorProcess
{
public:
    SensorProcess(QString directory, int com);
    ~SensorProcess();
    SensorProcess(const SensorProcess &) = delete;
    SensorProcess &operator=(const SensorProcess &) = delete;

    // Starts the sensor and waits until its link is there. extraArguments: --lux, --address …
    bool start(const QStringList &extraArguments = {});
    // Asks the sensor to end (SIGTERM, as an operator's kill would) and waits until it has
    // removed its link; to the program this is the cable pulled out.
    bool stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    QString linkPath() const;
    // Everything the sensor has printed so far.
    QByteArray log();

private:
    QString m_directory;
    int m_com;
    QProcess m_process;
    QByteArray m_log;
};
