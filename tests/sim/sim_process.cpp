/*
 * Runs the sensor program as a child whose first standard output marks it as ready. start() waits
 * for that, log() gathers the output, and the destructor ends the child.
 */
#include "sim_process.h"

#include <QSignalSpy>
#include <QTest>

SimProcess::SimProcess(QString dir) : m_dir(std::move(dir))
{
}

SimProcess::~SimProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // SIGTERM lets the child end by itself; SIGKILL follows after 3 seconds.
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString SimProcess::program()
{
    return QStringLiteral(KV4730_SIM_PATH);
}

QString SimProcess::linkPath() const
{
    return m_dir + QStringLiteral("/COM4");
}

QByteArray SimProcess::log()
{
    // Reading empties the process's buffer, so earlier output is kept in m_log.
    m_log += m_process.readAllStandardOutput();
    return m_log;
}

bool SimProcess::start(const QStringList &extraArguments)
{
    // Both spies exist before the launch, so no early signal is missed.
    QSignalSpy output(&m_process, &QProcess::readyReadStandardOutput);
    QSignalSpy finished(&m_process, &QProcess::finished);
    m_process.start(program(), QStringList{"--dir", m_dir} + extraArguments);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    const bool ended = QTest::qWaitFor([&] { return !output.isEmpty() || !finished.isEmpty(); }, 5000);
    // Output followed by an exit still counts as a start.
    if (!ended || output.isEmpty()) {
        m_error = QStringLiteral("no start-up line; stderr: ")
                  + QString::fromUtf8(m_process.readAllStandardError());
        return false;
    }
    return true;
}
