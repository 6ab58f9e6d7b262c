#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The virtual sensor as a child process, with its link in a directory of the test's.
class SimProcess
{
public:
    explicit SimProcess(QString dir);
    ~SimProcess();

    // Starts the sensor and returns once it has made its link (its first log line comes
    // after that); false, with the reason in error(), when it does not get that far.
    [[nodiscard]] bool start(const QStringList &extraArguments = {});
    QString linkPath() const;
    QString error() const { return m_error; }
    QProcess &process() { return m_process; }
    // Everything the sensor has logged so far.
    QByteArray log();

    static QString program();

private:
    QString m_dir;
    QString m_error;
    QByteArray m_log;
    QProcess m_process;
};
