#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Debian's mosquitto as a child process on a free loopback port, with its store in a
// directory of its own, so that a stop and a start keep retained messages and the sessions
// of persistent subscribers, as a broker of a plant does.
class MosquittoBroker
{
public:
    struct Options
    {
        QString user;       // with a password: logins are checked, anonymous ones refused
        QString password;
        // mqtts: the listener speaks TLS with this certificate and key.
        QString certFile;
        QString keyFile;
    };

    MosquittoBroker();
    explicit MosquittoBroker(Options options);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Starts it (again, on the same port) and waits until it listens; false with the reason in
    // error().
    [[nodiscard]] bool start();
    // Ends it as an operator's stop would (SIGTERM): it saves its store and closes every
    // connection.
    bool stop();
    // Holds it still (SIGSTOP) or lets it go on (SIGCONT): its connections stay open and take
    // what is sent, and nothing is acknowledged meanwhile.
    void freeze(bool frozen);

    int port() const { return m_port; }
    QString error() const { return m_error; }
    QByteArray log();

    static bool available();

private:
    Options m_options;
    QTemporaryDir m_dir;
    int m_port;
    QProcess m_process;
    QString m_error;
    QByteArray m_log;
};

// mosquitto_sub as a child process: every message on the topics, one line each,
// "<retained 0|1> <topic> <payload>". With a client id, its session persists across a broker
// restart (QoS 1), so that what was queued for it meanwhile reaches it afterwards.
class MqttSubscriber
{
public:
    // login: extra arguments of mosquitto_sub (-u USER -P PASSWORD) for a broker that checks.
    MqttSubscriber(int port, QStringList topics, QString clientId = {}, QStringList login = {});
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // Starts it and waits until its subscription holds (a probe published to it came back).
    [[nodiscard]] bool start(QString *error);
    // Every line so far, probes left out.
    QStringList lines();
    // Waits until `condition` holds on the lines, within waitMs.
    template <typename Condition>
    bool waitFor(Condition condition, int waitMs = 10000);

private:
    int m_port;
    QStringList m_topics;
    QString m_clientId;
    QStringList m_login;
    QString m_probeTopic;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    bool m_probeSeen = false;
};

// Publishes one message with mosquitto_pub; for probes and retained leftovers.
bool mqttPublish(int port, const QString &topic, const QByteArray &payload, bool retain = false,
                 const QStringList &login = {});

#include <QTest>

template <typename Condition>
bool MqttSubscriber::waitFor(Condition condition, int waitMs)
{
    return QTest::qWaitFor([&] { return condition(lines()); }, waitMs);
}
