/*
 * Runs the virtual sensor as a child process and judges its state by two outward signs, the COMn
 * link and the text it prints. start() has to succeed before keepLineOpen(), which opens that
 * link. stop() lets go of the held descriptor, then asks the process to end. Waiting for the link
 * or a message goes through QTest::qWaitFor, which keeps the event loop turning so that QProcess
 * can notice output and exit.
 */
#include "sensor_process.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

SensorProcess::SensorProcess(QString directory, int com)
    : m_directory(std::move(directory))
    , m_com(com)
{
    m_process.setProgram(program());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

SensorProcess::~SensorProcess()
{
    if (!stop()) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString SensorProcess::program()
{
    return QStringLiteral(KV4730_SIM_PROGRAM);
}

QString SensorProcess::linkPath() const
{
    return QDir(m_directory).filePath(QStringLiteral("COM%1").arg(m_com));
}

bool SensorProcess::start(const QStringList &extraArguments)
{
    m_process.setArguments(QStringList{QStringLiteral("--com"), QString::number(m_com),
                                       QStringLiteral("--dir"), m_directory}
                           + extraArguments);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    // The link is made after the pseudo-terminal exists, so a link that resolves is a line
    // the program can open (a dangling one left behind does not count).
    const QString link = linkPath();
    // A sensor that exits early ends the wait as well, so isRunning() is asked again to tell that
    // from success.
    if (QTest::qWaitFor([&] { return QFileInfo::exists(link) || !isRunning(); }, 5000) && isRunning())
        return true;
    m_error = QStringLiteral("no link made; output: ") + QString::fromUtf8(log());
    return false;
}

bool SensorProcess::keepLineOpen()
{
    m_keeper = ::open(QFile::encodeName(linkPath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_keeper < 0) {
        m_error = QStringLiteral("cannot open %1 to keep it open").arg(linkPath());
        return false;
    }
    if (QTest::qWaitFor([&] { return log().contains("the other side opened the line"); }, 5000))
        return true;
    m_error = QStringLiteral("the sensor did not see the line opened; output: ") + QString::fromUtf8(log());
    return false;
}

bool SensorProcess::stop()
{
    // Stands before the early return, so the descriptor is closed even when the sensor has already
    // exited.
    if (m_keeper >= 0) {
        ::close(m_keeper);
        m_keeper = -1;
    }
    if (!isRunning())
        return true;
    m_process.terminate();
    const QString link = linkPath();
    // isSymLink() looks at the link itself; exists() would follow it and take a dangling link for
    // a removed one.
    return QTest::qWaitFor([&] { return !isRunning() && !QFileInfo(link).isSymLink(); }, 5000);
}

QByteArray SensorProcess::log()
{
    m_log += m_process.readAll();
    return m_log;
}
