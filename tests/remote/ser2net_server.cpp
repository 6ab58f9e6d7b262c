/*
 * Runs ser2net as a child process that offers one serial device on two loopback ports, raw and RFC
 * 2217. The constructor fixes the ports, so each start() writes the same configuration and clients
 * can reconnect after a kill(). Both kill() and log() move the child's output into m_log, which
 * keeps growing across restarts.
 */
#include "ser2net_server.h"

#include "support/local_server.h"

#include <QFile>
#include <QStandardPaths>

namespace {

QString ser2netProgram()
{
    // With directories given, findExecutable() searches only these and not PATH; an empty result
    // means not found.
    return QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

} // namespace

Ser2netServer::Ser2netServer(QString device, int baudRate)
    : m_device(std::move(device))
    , m_baudRate(baudRate)
    , m_rawPort(freeLocalPort())
    , m_rfc2217Port(freeLocalPort())
{
    // The two draws are independent and may coincide, and two accepters cannot share one port.
    while (m_rfc2217Port == m_rawPort)
        m_rfc2217Port = freeLocalPort();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

Ser2netServer::~Ser2netServer()
{
    kill();
}

bool Ser2netServer::available()
{
    return !ser2netProgram().isEmpty();
}

// Each arg() fills every occurrence of its marker, so both connections get the same device and
// rate: 9600 becomes "9600n81".
QString Ser2netServer::configuration() const
{
    // "local": the pseudo-terminal has no modem lines to wait for. One client at a time, as
    // ser2net has it by default.
    return QStringLiteral("connection: &raw\n"
                          "  accepter: tcp,127.0.0.1,%1\n"
                          "  connector: serialdev,%3,%4n81,local\n"
                          "connection: &rfc2217\n"
                          "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                          "  connector: serialdev,%3,%4n81,local\n")
        .arg(m_rawPort)
        .arg(m_rfc2217Port)
        .arg(m_device)
        .arg(m_baudRate);
}

bool Ser2netServer::start()
{
    const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration().toUtf8()) < 0 || !file.flush()) {
        m_error = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    file.close();
    // -n: in the foreground, as the test's child; -d: what it does, on its output.
    m_process.start(ser2netProgram(), {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), config,
                                       QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid"))});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("ser2net did not start: ") + m_process.errorString();
        return false;
    }
    // A started process may not have bound its ports yet, so success waits for both.
    if (!waitForListening(m_rawPort) || !waitForListening(m_rfc2217Port)) {
        m_error = QStringLiteral("ser2net does not listen: ") + QString::fromLocal8Bit(log());
        return false;
    }
    return true;
}

void Ser2netServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Waiting lets the process end before a later start() reuses m_process and the ports.
    m_process.waitForFinished(5000);
    m_log += m_process.readAll();
}

QByteArray Ser2netServer::log()
{
    m_log += m_process.readAll();
    return m_log;
}
