/*
 * Runs the virtual sensor as a child process for as long as a SensorChild lives. The constructor
 * only sets up paths and arguments; start launches the program and polls for its link, and the
 * destructor ends it. Both output channels go to a log file, which start reads back into the error
 * when no link appears.
 */
#include "sensor_child.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

QString besideBench(const char *name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

SensorChild::SensorChild(bool varyingLight)
    : m_link(QDir(m_directory.path()).filePath(QStringLiteral("COM4")))
    , m_logPath(QDir(m_directory.path()).filePath(QStringLiteral("kv4730-sim.log")))
{
    m_process.setProgram(besideBench("kv4730-sim"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_logPath);
    QStringList arguments{QStringLiteral("--com"), QStringLiteral("4"), QStringLiteral("--dir"), m_directory.path()};
    if (!varyingLight)
        arguments << QStringLiteral("--lux") << QStringLiteral("500");
    m_process.setArguments(arguments);
}

// Asks the sensor to end and allows it 3 s. m_process is declared after m_directory, so it is
// destroyed before the directory is removed.
SensorChild::~SensorChild()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
}

bool SensorChild::start(const QStringList &arguments, QString *error)
{
    // Adds to the constructor's arguments and stores the result, so a second start would pass the
    // extra ones twice.
    m_process.setArguments(m_process.arguments() + arguments);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(m_process.program(), m_process.errorString());
        return false;
    }
    // The sensor makes its link once the pseudo-terminal is up; nothing signals it, so look.
    const QDeadlineTimer deadline(5000);
    while (!QFileInfo::exists(m_link)) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            QFile log(m_logPath);
            log.open(QIODevice::ReadOnly);
            *error = QStringLiteral("the virtual sensor made no link %1:\n%2")
                         .arg(m_link, QString::fromLocal8Bit(log.readAll()));
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}
