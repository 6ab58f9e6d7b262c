#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The virtual sensor as a child process, making its COMn link in a directory of the test's.
// Its output (frame log and messages) is kept so that a failing test can show what went over
// the line.
class SensorProcess
{
public:
    explicit SensorProcess(QString directory, int com = 4);
    ~SensorProcess();
    SensorProcess(const SensorProcess &) = delete;
    SensorProcess &operator=(const SensorProcess &) = delete;

    // Starts the sensor and waits until its link is there; false, with the reason in
    // error(), when it does not get that far. extraArguments: --lux, --address …
    [[nodiscard]] bool start(const QStringList &extraArguments = {});
    // Asks the sensor to end (SIGTERM, as an operator's kill would) and waits until it has
    // removed its link; to the program this is the cable pulled out.
    bool stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Holds the line open from the test's side until stop(), and waits until the sensor has
    // seen it opened, so that the sensor never sees the line without a master. Commands run
    // later open the line beside this one; the test's side never reads, so every byte the
    // sensor sends reaches them.
    [[nodiscard]] bool keepLineOpen();

    QString linkPath() const;
    QString error() const { return m_error; }
    QProcess &process() { return m_process; }
    // Everything the sensor has printed so far.
    QByteArray log();

    static QString program();

private:
    QString m_directory;
    int m_com;
    QString m_error;
    QProcess m_process;
    QByteArray m_log;
    int m_keeper = -1;
};
