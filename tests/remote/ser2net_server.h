#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's ser2net as a child process in front of a device (the virtual bus's pseudo-terminal),
// with a configuration of its own in a directory of its own: one port in raw mode (RTU over
// TCP), one in RFC 2217 mode, on free loopback ports. A stop and a start keep the ports.
class Ser2netServer
{
public:
    Ser2netServer(QString device, int baudRate);
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer &) = delete;
    Ser2netServer &operator=(const Ser2netServer &) = delete;

    [[nodiscard]] bool start();
    // SIGKILL: a device server that dies, or is switched off, without a word.
    void kill();

    int rawPort() const { return m_rawPort; }
    int rfc2217Port() const { return m_rfc2217Port; }
    QString rawUrl() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_rawPort); }
    QString rfc2217Url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_rfc2217Port); }
    QString configuration() const;
    QString error() const { return m_error; }
    QByteArray log();

    static bool available();

private:
    QString m_device;
    int m_baudRate;
    QTemporaryDir m_dir;
    int m_rawPort;
    int m_rfc2217Port;
    QProcess m_process;
    QString m_error;
    QByteArray m_log;
};
