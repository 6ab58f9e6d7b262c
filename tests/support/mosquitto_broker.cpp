/*
 * Runs mosquitto and its command line clients as child processes for tests that need a real
 * broker. MosquittoBroker writes a configuration into its temporary directory, starts the broker
 * and waits for its port; the directory and port last as long as the object, so stop() followed by
 * start() resumes with the same store. MqttSubscriber reads mosquitto_sub's output line by line
 * and uses mqttPublish to prove that its subscription is in place. Output is gathered only when
 * log() or lines() is called.
 */
#include "mosquitto_broker.h"

#include "local_server.h"

#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

QString brokerProgram()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    // Debian installs the broker in /usr/sbin, which is often absent from an ordinary user's PATH.
    return onPath.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")}) : onPath;
}

} // namespace

MosquittoBroker::MosquittoBroker() : MosquittoBroker(Options{})
{
}

// The port is chosen once here, not in start(), so clients can reconnect to the same address after
// a restart.
MosquittoBroker::MosquittoBroker(Options options) : m_options(std::move(options)), m_port(freeLocalPort())
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

MosquittoBroker::~MosquittoBroker()
{
    // A broker still frozen by SIGSTOP does not act on SIGTERM, so stop() times out after 5 s;
    // SIGKILL ends even a stopped process.
    if (!stop()) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool MosquittoBroker::available()
{
    return !brokerProgram().isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("mosquitto_sub")).isEmpty();
}

bool MosquittoBroker::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    QStringList conf{
        QStringLiteral("listener %1 127.0.0.1").arg(m_port),
        QStringLiteral("persistence true"),
        QStringLiteral("persistence_location %1/").arg(m_dir.path()),
        QStringLiteral("log_dest stderr"),
        QStringLiteral("log_type all"),
        // Run as root, mosquitto changes to its own user unless told to stay; the test's
        // directory is the test's user's.
        QStringLiteral("user %1").arg(QString::fromLocal8Bit(getpwuid(getuid())->pw_name)),
    };
    if (!m_options.certFile.isEmpty())
        conf << QStringLiteral("certfile %1").arg(m_options.certFile) << QStringLiteral("keyfile %1").arg(m_options.keyFile);
    if (m_options.user.isEmpty()) {
        conf << QStringLiteral("allow_anonymous true");
    } else {
        const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
        // The password file is made on the first start only; a restart finds it in the directory
        // and reuses it.
        if (!QFile::exists(passwords)
            && QProcess::execute(QStringLiteral("mosquitto_passwd"),
                                 {QStringLiteral("-b"), QStringLiteral("-c"), passwords, m_options.user, m_options.password})
                   != 0) {
            m_error = QStringLiteral("mosquitto_passwd failed");
            return false;
        }
        conf << QStringLiteral("allow_anonymous false") << QStringLiteral("password_file %1").arg(passwords);
    }
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(conf.join(u'\n').toUtf8() + '\n') < 0) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }
    file.close();
    m_process.start(brokerProgram(), {QStringLiteral("-c"), file.fileName()});
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    // The state is checked as well because an accepted connection alone could come from another
    // process that took the port, while this broker failed to bind and exited.
    if (!waitForListening(m_port) || m_process.state() != QProcess::Running) {
        m_error = QStringLiteral("the broker does not listen: ") + QString::fromUtf8(log());
        return false;
    }
    return true;
}

bool MosquittoBroker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    const bool stopped = m_process.waitForFinished(5000);
    // Moves the output of the ending run, shutdown messages included, into m_log before a later
    // start.
    log();
    return stopped;
}

void MosquittoBroker::freeze(bool frozen)
{
    // processId() is 0 when nothing runs, and kill with pid 0 would signal the test's own process
    // group.
    if (m_process.state() != QProcess::NotRunning)
        ::kill(pid_t(m_process.processId()), frozen ? SIGSTOP : SIGCONT);
}

QByteArray MosquittoBroker::log()
{
    m_log += m_process.readAll();
    return m_log;
}

// The random probe topic keeps concurrent subscribers from taking each other's probes for their
// own.
MqttSubscriber::MqttSubscriber(int port, QStringList topics, QString clientId, QStringList login)
    : m_port(port), m_topics(std::move(topics)), m_clientId(std::move(clientId)), m_login(std::move(login)),
      m_probeTopic(QStringLiteral("probe/") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

MqttSubscriber::~MqttSubscriber()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool MqttSubscriber::start(QString *error)
{
    // QoS 1 is needed for the broker to queue messages for an absent persistent session. The -F
    // format puts the topic in the second field, where lines() looks for the probe.
    QStringList arguments{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                          QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-V"), QStringLiteral("mqttv311"),
                          QStringLiteral("-F"), QStringLiteral("%r %t %p"), QStringLiteral("-t"), m_probeTopic};
    for (const QString &topic : m_topics)
        arguments << QStringLiteral("-t") << topic;
    // mosquitto_sub's -c turns off the clean session and needs a fixed id, by which the broker
    // recognises the returning client.
    if (!m_clientId.isEmpty())
        arguments << QStringLiteral("-c") << QStringLiteral("-i") << m_clientId;
    arguments += m_login;
    m_process.start(QStringLiteral("mosquitto_sub"), arguments);
    if (!m_process.waitForStarted(5000)) {
        *error = m_process.errorString();
        return false;
    }
    // The subscription holds once a message published after it comes back.
    const bool subscribed = QTest::qWaitFor([&] {
        // Repeated on each poll, since a probe sent before the subscription exists is lost: it is
        // not retained.
        mqttPublish(m_port, m_probeTopic, "probe", false, m_login);
        lines();
        // An exit of mosquitto_sub, for instance after a refused login, ends the wait early;
        // m_probeSeen then tells the two outcomes apart.
        return m_probeSeen || m_process.state() != QProcess::Running;
    }, 10000);
    if (!subscribed || !m_probeSeen) {
        *error = QStringLiteral("mosquitto_sub did not subscribe: ") + QString::fromUtf8(m_process.readAllStandardError());
        return false;
    }
    return true;
}

QStringList MqttSubscriber::lines()
{
    // A read may end in the middle of a line; the rest stays in m_pending until its newline
    // arrives.
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        // For "0 plant/a 12 5" section 1 is "plant/a"; blanks in the payload do not shift it.
        if (line.section(u' ', 1, 1) == m_probeTopic)
            m_probeSeen = true;
        else
            m_lines += line;
    }
    return m_lines;
}

bool mqttPublish(int port, const QString &topic, const QByteArray &payload, bool retain, const QStringList &login)
{
    QStringList arguments{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                          QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"), topic,
                          QStringLiteral("-m"), QString::fromUtf8(payload)};
    if (retain)
        arguments << QStringLiteral("-r");
    arguments += login;
    // execute() blocks until mosquitto_pub exits and returns a negative value if it cannot start
    // or crashes, so those count as failure too.
    return QProcess::execute(QStringLiteral("mosquitto_pub"), arguments) == 0;
}
