// The MQTT publisher against Debian's broker on a free port: the readings, the retained status
// and discovery configs as subscribers see them; a broker stopped for 5 s and started again
// (nothing lost below the queue's bound, the order kept, the drop count exact above it); a
// refused login; the back-off of the retries; TLS with the broker's CA and with another.

#include "outputs/ha_discovery.h"
#include "outputs/mqtt_publisher.h"
#include "outputs/reading.h"
#include "support/mosquitto_broker.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

MqttSettings settingsFor(int port, const QString &prefix)
{
    MqttSettings s;
    s.target.host = QStringLiteral("127.0.0.1");
    s.target.port = port;
    s.target.prefix = prefix;
    s.version = QStringLiteral("1.0");
    return s;
}

Reading reading(int station, std::optional<std::uint16_t> lux)
{
    Reading r;
    r.msSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    r.time = QDateTime::fromMSecsSinceEpoch(r.msSinceEpoch).toOffsetFromUtc(0).toString(Qt::ISODateWithMs);
    r.station = station;
    r.lux = lux;
    if (!lux)
        r.error = QStringLiteral("no reply from station %1 within 1000 ms (2 tries)").arg(station);
    return r;
}

// The lux values in the order the subscriber first got them. QoS 1 is at least once: a message
// whose acknowledgement was lost with a connection comes again, on either side of the broker,
// and such a repeat says nothing of the order.
QList<int> luxSequence(const QStringList &lines, const QString &topic)
{
    QList<int> values;
    for (const QString &line : lines) {
        if (line.section(u' ', 1, 1) != topic)
            continue;
        const int value = line.section(u' ', 2).toInt();
        if (!values.contains(value))
            values += value;
    }
    return values;
}

QString payloadOf(const QStringList &lines, const QString &topic, bool retained)
{
    for (const QString &line : lines) {
        if (line.section(u' ', 1, 1) == topic && line.startsWith(retained ? u'1' : u'0'))
            return line.section(u' ', 2);
    }
    return {};
}

// A CA and the broker's certificate for 127.0.0.1 signed by it, made with openssl in dir.
bool makeCertificates(const QString &dir, const QString &caName)
{
    const auto openssl = [&](const QStringList &arguments) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), arguments);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    };
    const QStringList key{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile extensions(dir + QStringLiteral("/san.ext"));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return false;
    extensions.close();
    return openssl(QStringList{"req", "-x509"} + key + QStringList{"-keyout", caName + ".key", "-out", caName + ".pem", "-days", "2", "-subj", "/CN=" + caName})
        && openssl(QStringList{"req"} + key + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
        && openssl({"x509", "-req", "-in", "server.csr", "-CA", caName + ".pem", "-CAkey", caName + ".key", "-CAcreateserial",
                    "-out", "server.pem", "-days", "2", "-extfile", "san.ext"});
}

} // namespace

class TestMqtt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readingsStatusAndDiscovery();
    void discoveryIds_data();
    void discoveryIds();
    void discoveryConfigAndGhosts();
    void brokerAwayAndBack_data();
    void brokerAwayAndBack();
    void droppedCountIsExact();
    void login_data();
    void login();
    void unreachableBrokerLeavesReadingsQueued();
    void retriesBackOff_data();
    void retriesBackOff();
    void tls_data();
    void tls();
};

void TestMqtt::initTestCase()
{
    if (!MosquittoBroker::available())
        QFAIL("mosquitto and mosquitto-clients are not installed (test.sh installs them)");
}

void TestMqtt::readingsStatusAndDiscovery()
{
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttSubscriber live(broker.port(), {QStringLiteral("plant/line1/#")});
    QString error;
    QVERIFY2(live.start(&error), qPrintable(error));

    MqttSettings settings = settingsFor(broker.port(), QStringLiteral("plant/line1"));
    settings.haDiscovery = true;
    MqttPublisher publisher(settings);
    QCOMPARE(publisher.start(5000), MqttPublisher::State::Connected);
    publisher.reading(reading(1, 515));
    publisher.reading(reading(12, std::nullopt));
    publisher.reading(reading(1, 516));

    QVERIFY2(live.waitFor([](const QStringList &l) { return l.filter(QStringLiteral("plant/line1/1/state")).size() == 2; }),
             qPrintable(live.lines().join(u'\n')));
    const QStringList seen = live.lines();
    QCOMPARE(luxSequence(seen, QStringLiteral("plant/line1/1/lux")), (QList<int>{515, 516}));
    QVERIFY2(seen.filter(QStringLiteral("plant/line1/12/lux")).isEmpty(), "a missed reading has no lux");
    const QJsonObject missed = QJsonDocument::fromJson(payloadOf(seen, QStringLiteral("plant/line1/12/state"), false).toUtf8()).object();
    QVERIFY(missed.value(QStringLiteral("lux")).isNull());
    QCOMPARE(missed.value(QStringLiteral("station")).toInt(), 12);
    QVERIFY(missed.value(QStringLiteral("error")).toString().contains(QStringLiteral("no reply")));

    // What a subscriber that comes later sees: the retained status and configs.
    MqttSubscriber later(broker.port(), {QStringLiteral("plant/line1/status"), QStringLiteral("homeassistant/#")});
    QVERIFY2(later.start(&error), qPrintable(error));
    QVERIFY(later.waitFor([](const QStringList &l) { return l.size() >= 3; }));
    QCOMPARE(payloadOf(later.lines(), QStringLiteral("plant/line1/status"), true), QStringLiteral("online"));
    for (const int station : {1, 12}) {
        const QString topic = QStringLiteral("homeassistant/sensor/%1/station_%2/config").arg(haNodeId(QStringLiteral("plant/line1"))).arg(station);
        const QJsonObject config = QJsonDocument::fromJson(payloadOf(later.lines(), topic, true).toUtf8()).object();
        QVERIFY2(!config.isEmpty(), qPrintable(later.lines().join(u'\n')));
        QCOMPARE(config.value(QStringLiteral("device_class")).toString(), QStringLiteral("illuminance"));
        QCOMPARE(config.value(QStringLiteral("unit_of_measurement")).toString(), QStringLiteral("lx"));
        QCOMPARE(config.value(QStringLiteral("state_topic")).toString(), QStringLiteral("plant/line1/%1/state").arg(station));
        QCOMPARE(config.value(QStringLiteral("availability_topic")).toString(), QStringLiteral("plant/line1/status"));
        // One device per station, named by its address.
        const QJsonObject device = config.value(QStringLiteral("device")).toObject();
        QCOMPARE(device.value(QStringLiteral("identifiers")).toArray().first().toString(),
                 QStringLiteral("%1_%2").arg(haNodeId(QStringLiteral("plant/line1"))).arg(station));
        QVERIFY(device.value(QStringLiteral("name")).toString().endsWith(QStringLiteral("station %1").arg(station)));
    }

    const MqttPublisher::Summary summary = publisher.finish(5000);
    QCOMPARE(summary.delivered, 3u);
    QCOMPARE(summary.undelivered, 0u);
    QVERIFY(live.waitFor([](const QStringList &l) { return !l.filter(QStringLiteral("plant/line1/status offline")).isEmpty(); }));
    MqttSubscriber afterwards(broker.port(), {QStringLiteral("plant/line1/status")});
    QVERIFY2(afterwards.start(&error), qPrintable(error));
    QVERIFY(afterwards.waitFor([](const QStringList &l) { return !l.isEmpty(); }));
    QCOMPARE(payloadOf(afterwards.lines(), QStringLiteral("plant/line1/status"), true), QStringLiteral("offline"));
}

void TestMqtt::discoveryIds_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("other");
    QTest::newRow("slash and underscore") << "plant/line1" << "plant_line1";
    QTest::newRow("two non-ASCII letters") << QStringLiteral("werk/zeile_\u00e4") << QStringLiteral("werk/zeile_\u00f6");
    QTest::newRow("case") << "Plant/Line1" << "plant/line1";
}

void TestMqtt::discoveryIds()
{
    // Every distinct prefix has ids of its own, and one that discovery takes as it is stays
    // readable.
    QFETCH(QString, prefix);
    QFETCH(QString, other);
    QVERIFY2(haNodeId(prefix) != haNodeId(other), qPrintable(haNodeId(prefix)));
    QVERIFY(QRegularExpression(QStringLiteral("^kv4730_[A-Za-z0-9_-]+$")).match(haNodeId(prefix)).hasMatch());
    QCOMPARE(haNodeId(QStringLiteral("plant_line1")), QStringLiteral("kv4730_plant_line1"));
    QCOMPARE(haNodeId(QStringLiteral("line-2")), QStringLiteral("kv4730_line-2"));
}

void TestMqtt::discoveryConfigAndGhosts()
{
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    const QString prefix = QStringLiteral("werk/zeile_\u00e4");
    const auto run = [&](const QString &linePrefix, std::vector<int> stations) {
        MqttSettings settings = settingsFor(broker.port(), linePrefix);
        settings.haDiscovery = true;
        settings.haPrefix = QStringLiteral("ha-site");
        settings.expireAfterSeconds = 9;
        settings.supportUrl = QStringLiteral("https://kv4730.invalid/support");
        settings.stations = stations;
        MqttPublisher publisher(settings);
        if (publisher.start(5000) != MqttPublisher::State::Connected)
            return QStringList{QStringLiteral("not connected")};
        for (const int station : stations)
            publisher.reading(reading(station, 400));
        publisher.finish(5000);
        return publisher.takeMessages();
    };
    // An earlier run of this line with stations 1 and 5, and another line's station 5.
    run(prefix, {1, 5});
    run(QStringLiteral("werk/zeile_\u00f6"), {5});
    // Configs under the id that earlier versions gave both lines alike: this line's goes, the
    // other line's stays.
    const QString legacy = QStringLiteral("ha-site/sensor/kv4730_werk_zeile__/station_%1/config");
    QVERIFY(mqttPublish(broker.port(), legacy.arg(1), R"({"state_topic":"werk/zeile_ä/1/state"})", true));
    QVERIFY(mqttPublish(broker.port(), legacy.arg(5), R"({"state_topic":"werk/zeile_ö/5/state"})", true));
    // Now the line watches station 1 alone: station 5's config of this line goes, the other
    // line's stays.
    const QStringList said = run(prefix, {1});
    QVERIFY2(!said.filter(QStringLiteral("removed the discovery configs of station 5, no longer watched")).isEmpty(), qPrintable(said.join(u'\n')));
    QVERIFY2(!said.filter(QStringLiteral("removed the discovery configs of station 1 under the line's former id")).isEmpty(), qPrintable(said.join(u'\n')));

    MqttSubscriber later(broker.port(), {QStringLiteral("ha-site/#")});
    QString error;
    QVERIFY2(later.start(&error), qPrintable(error));
    QVERIFY(later.waitFor([](const QStringList &l) { return l.size() >= 3; }));
    QTest::qWait(300);
    const QStringList retained = later.lines();
    const QString node = haNodeId(prefix);
    QVERIFY2(retained.size() == 3 && payloadOf(retained, legacy.arg(1), true).isEmpty() && !payloadOf(retained, legacy.arg(5), true).isEmpty(),
             qPrintable(retained.join(u'\n')));
    QVERIFY2(payloadOf(retained, QStringLiteral("ha-site/sensor/%1/station_5/config").arg(node), true).isEmpty(),
             qPrintable(retained.join(u'\n')));
    QVERIFY(!payloadOf(retained, QStringLiteral("ha-site/sensor/%1/station_5/config").arg(haNodeId(QStringLiteral("werk/zeile_\u00f6"))), true).isEmpty());

    const QJsonObject config = QJsonDocument::fromJson(
        payloadOf(retained, QStringLiteral("ha-site/sensor/%1/station_1/config").arg(node), true).toUtf8()).object();
    QVERIFY2(!config.isEmpty(), qPrintable(retained.join(u'\n')));
    const QString uniqueId = config.value(QStringLiteral("unique_id")).toString();
    QCOMPARE(uniqueId, node + QStringLiteral("_1_illuminance"));
    QCOMPARE(config.value(QStringLiteral("default_entity_id")).toString(), QStringLiteral("sensor.") + uniqueId);
    QVERIFY(!config.contains(QStringLiteral("object_id")));
    QCOMPARE(config.value(QStringLiteral("expire_after")).toInt(), 9);
    QCOMPARE(config.value(QStringLiteral("state_topic")).toString(), prefix + QStringLiteral("/1/state"));
    const QJsonObject origin = config.value(QStringLiteral("origin")).toObject();
    QCOMPARE(origin.value(QStringLiteral("name")).toString(), QStringLiteral("kv4730-cli"));
    QCOMPARE(origin.value(QStringLiteral("sw_version")).toString(), QStringLiteral("1.0"));
    QCOMPARE(origin.value(QStringLiteral("support_url")).toString(), QStringLiteral("https://kv4730.invalid/support"));
    // The device is the sensor: no program version as its firmware, no bus address in its model.
    const QJsonObject device = config.value(QStringLiteral("device")).toObject();
    QVERIFY(!device.contains(QStringLiteral("sw_version")));
    QVERIFY2(!device.value(QStringLiteral("model")).toString().contains(u'1'), qPrintable(device.value(QStringLiteral("model")).toString()));
    QCOMPARE(device.value(QStringLiteral("name")).toString(), QStringLiteral("KV4730 %1 station 1").arg(prefix));
}

void TestMqtt::brokerAwayAndBack_data()
{
    QTest::addColumn<int>("queueLimit");
    QTest::addColumn<int>("whileAway");
    // 5 s at one reading per 100 ms.
    QTest::newRow("below the bound") << 10000 << 50;
    QTest::newRow("above the bound") << 20 << 50;
}

void TestMqtt::brokerAwayAndBack()
{
    QFETCH(int, queueLimit);
    QFETCH(int, whileAway);
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    // A persistent session: what is published while it reconnects waits for it at the broker.
    MqttSubscriber subscriber(broker.port(), {QStringLiteral("away/#")}, QStringLiteral("away-subscriber"));
    QString error;
    QVERIFY2(subscriber.start(&error), qPrintable(error));

    MqttSettings settings = settingsFor(broker.port(), QStringLiteral("away"));
    settings.queueLimit = queueLimit;
    MqttPublisher publisher(settings);
    QCOMPARE(publisher.start(5000), MqttPublisher::State::Connected);
    const int before = 10;
    int lux = 0;
    for (int i = 0; i < before; ++i)
        publisher.reading(reading(1, std::uint16_t(++lux)));
    QVERIFY(subscriber.waitFor([&](const QStringList &l) { return luxSequence(l, QStringLiteral("away/1/lux")).size() == before; }));

    QVERIFY(broker.stop());
    qint64 handingOverNs = 0;
    for (int i = 0; i < whileAway; ++i) {
        const Reading r = reading(1, std::uint16_t(++lux));
        QElapsedTimer call;
        call.start();
        publisher.reading(r);
        handingOverNs += call.nsecsElapsed();
        QTest::qWait(100);
    }
    // The watch's side never waits for the broker: a reading is handed over at once.
    QVERIFY2(handingOverNs < 50'000'000, qPrintable(QStringLiteral("%1 ms in reading()").arg(handingOverNs / 1e6)));
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    const int after = 5;
    for (int i = 0; i < after; ++i)
        publisher.reading(reading(1, std::uint16_t(++lux)));

    const int dropped = std::max(whileAway + after - queueLimit, 0);
    QList<int> expected;
    for (int value = 1; value <= lux; ++value) {
        // The oldest of those that waited went first.
        if (value <= before || value > before + dropped)
            expected += value;
    }
    // The back-off after 5 s away is at most 8 s.
    QVERIFY2(subscriber.waitFor([&](const QStringList &l) { return luxSequence(l, QStringLiteral("away/1/lux")).size() >= expected.size(); }, 20000),
             qPrintable(QStringLiteral("got %1 of %2").arg(luxSequence(subscriber.lines(), QStringLiteral("away/1/lux")).size()).arg(expected.size())));
    QCOMPARE(luxSequence(subscriber.lines(), QStringLiteral("away/1/lux")), expected);
    const MqttPublisher::Summary summary = publisher.finish(5000);
    QCOMPARE(summary.undelivered, 0u);
    QCOMPARE(summary.delivered + summary.dropped + summary.unconfirmed, std::uint64_t(lux));
    // A reading sent on the connection the stop cut, its acknowledgement not yet read, and then
    // pushed out, may have arrived (reading 10 did): it counts as unconfirmed, not as dropped.
    QVERIFY2(summary.dropped <= std::uint64_t(dropped) && summary.dropped + summary.unconfirmed >= std::uint64_t(dropped),
             qPrintable(QStringLiteral("%1 dropped, %2 unconfirmed").arg(summary.dropped).arg(summary.unconfirmed)));
    if (dropped == 0)
        QCOMPARE(summary.delivered, std::uint64_t(expected.size()));
    const QStringList said = publisher.takeMessages();
    QVERIFY2(!said.filter(QStringLiteral("lost 127.0.0.1:%1").arg(broker.port())).isEmpty(), qPrintable(said.join(u'\n')));
    QCOMPARE(!said.filter(QStringLiteral("the oldest are dropped")).isEmpty(), dropped > 0);
}

void TestMqtt::droppedCountIsExact()
{
    // Readings sent to a broker that holds still, then pushed out of the full queue before it
    // acknowledged them: the broker has them and passes them on once it goes on. They are
    // counted apart from the readings dropped unsent, and no reading the subscriber got counts
    // as dropped.
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttSubscriber subscriber(broker.port(), {QStringLiteral("exact/1/lux")});
    QString error;
    QVERIFY2(subscriber.start(&error), qPrintable(error));
    MqttSettings settings = settingsFor(broker.port(), QStringLiteral("exact"));
    settings.queueLimit = 5;
    MqttPublisher publisher(settings);
    QCOMPARE(publisher.start(5000), MqttPublisher::State::Connected);
    int lux = 0;
    const auto hand = [&](int count) {
        for (int i = 0; i < count; ++i)
            publisher.reading(reading(1, std::uint16_t(++lux)));
    };
    hand(5);
    QVERIFY(subscriber.waitFor([](const QStringList &l) { return luxSequence(l, QStringLiteral("exact/1/lux")).size() == 5; }));
    broker.freeze(true);
    hand(5);
    // Sent (the window holds them all), and not acknowledged.
    QTest::qWait(300);
    hand(10);
    broker.freeze(false);
    const MqttPublisher::Summary summary = publisher.finish(5000);
    QVERIFY(subscriber.waitFor([](const QStringList &l) { return luxSequence(l, QStringLiteral("exact/1/lux")).size() >= 15; }));
    const QList<int> received = luxSequence(subscriber.lines(), QStringLiteral("exact/1/lux"));
    for (const int value : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20})
        QVERIFY2(received.contains(value), qPrintable(QString::number(value)));
    // Acknowledgements are read when the next reading comes: readings 1 to 5 may still have
    // been waiting for theirs when 6 pushed them out. Of 11 to 15, those the publisher did
    // not get to send while they were handed over are dropped.
    QCOMPARE(summary.delivered + summary.unconfirmed + summary.dropped, 20u);
    QVERIFY2(summary.unconfirmed >= 5 && qsizetype(summary.dropped) <= 20 - received.size(),
             qPrintable(QStringLiteral("%1 received, %2 dropped, %3 unconfirmed").arg(received.size()).arg(summary.dropped).arg(summary.unconfirmed)));
    QCOMPARE(summary.undelivered, 0u);
}

void TestMqtt::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<MqttPublisher::State>("state");
    QTest::newRow("right password") << "plant" << QByteArray("s3cret") << MqttPublisher::State::Connected;
    QTest::newRow("wrong password") << "plant" << QByteArray("guess") << MqttPublisher::State::Refused;
    QTest::newRow("unknown user") << "visitor" << QByteArray("s3cret") << MqttPublisher::State::Refused;
    QTest::newRow("no login") << "" << QByteArray() << MqttPublisher::State::Refused;
}

void TestMqtt::login()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, password);
    QFETCH(MqttPublisher::State, state);
    MosquittoBroker broker({QStringLiteral("plant"), QStringLiteral("s3cret"), {}, {}});
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttSettings settings = settingsFor(broker.port(), QStringLiteral("login"));
    settings.user = user;
    if (!password.isEmpty())
        settings.password = password;
    MqttPublisher publisher(settings);
    QCOMPARE(publisher.start(5000), state);
    if (state == MqttPublisher::State::Refused) {
        const QString said = publisher.takeMessages().join(u'\n');
        QVERIFY2(said.contains(QStringLiteral("refused the login")), qPrintable(said));
        // It is not tried again: the broker refused one attempt (CONNACK code 5).
        QTest::qWait(1500);
        QCOMPARE(broker.log().count("Sending CONNACK"), 1);
        QCOMPARE(broker.log().count("(0, 5)"), 1);
    }
    publisher.finish(1000);
}

void TestMqtt::unreachableBrokerLeavesReadingsQueued()
{
    // Nothing listens here; the readings wait, and the end does not wait for a broker.
    MqttPublisher publisher(settingsFor(MosquittoBroker().port(), QStringLiteral("nowhere")));
    QCOMPARE(publisher.start(2000), MqttPublisher::State::Away);
    for (int i = 0; i < 3; ++i)
        publisher.reading(reading(1, 100));
    QElapsedTimer clock;
    clock.start();
    const MqttPublisher::Summary summary = publisher.finish(5000);
    QVERIFY(clock.elapsed() < 1500);
    QCOMPARE(summary.undelivered, 3u);
    QVERIFY(!publisher.takeMessages().filter(QStringLiteral("cannot reach")).isEmpty());
}

void TestMqtt::retriesBackOff_data()
{
    QTest::addColumn<bool>("connack");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("closed before a word") << false << QList<qint64>{0, 1000, 3000, 7000};
    // As a broker does with a publish it refuses (a topic that is not UTF-8, a packet over its
    // limit): the connection stands, and closes at the first message. An idle connection's
    // close is seen within a second, then the wait grows as before.
    QTest::newRow("closed at the first publish") << true << QList<qint64>{0, 2000, 5000};
}

void TestMqtt::retriesBackOff()
{
    // Something that takes each connection and closes it: the publisher tries again after 1 s,
    // then 2 s, then 4 s.
    QFETCH(bool, connack);
    QFETCH(QList<qint64>, expected);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 8) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);

    MqttPublisher publisher(settingsFor(ntohs(address.sin_port), QStringLiteral("backoff")));
    QElapsedTimer clock;
    clock.start();
    publisher.start(0);
    QList<qint64> attempts;
    while (clock.elapsed() < 8000) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection >= 0) {
            attempts += clock.elapsed();
            // CONNECT in, CONNACK "accepted" out, then the first PUBLISH in.
            char packet[512];
            pollfd in{connection, POLLIN, 0};
            if (connack && ::poll(&in, 1, 2000) == 1 && ::read(connection, packet, sizeof packet) > 0
                && ::write(connection, "\x20\x02\x00\x00", 4) == 4 && ::poll(&in, 1, 2000) == 1)
                QVERIFY(::read(connection, packet, sizeof packet) > 0);
            ::close(connection);
        }
        QTest::qWait(20);
    }
    publisher.finish(0);
    ::close(listener);
    QCOMPARE(attempts.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(qAbs(attempts[i] - expected[i]) < 600, qPrintable(QStringLiteral("attempt %1 at %2 ms").arg(i).arg(attempts[i])));
}

void TestMqtt::tls_data()
{
    QTest::addColumn<bool>("rightCa");
    QTest::newRow("the broker's CA") << true;
    QTest::newRow("another CA") << false;
}

void TestMqtt::tls()
{
    QFETCH(bool, rightCa);
    QTemporaryDir dir;
    QVERIFY(makeCertificates(dir.path(), QStringLiteral("site-ca")));
    QTemporaryDir otherDir;
    QVERIFY(makeCertificates(otherDir.path(), QStringLiteral("other-ca")));
    MosquittoBroker broker({{}, {}, dir.filePath(QStringLiteral("server.pem")), dir.filePath(QStringLiteral("server.key"))});
    QVERIFY2(broker.start(), qPrintable(broker.error()));

    MqttSettings settings = settingsFor(broker.port(), QStringLiteral("tls"));
    settings.target.tls = true;
    settings.caFile = rightCa ? dir.filePath(QStringLiteral("site-ca.pem")) : otherDir.filePath(QStringLiteral("other-ca.pem"));
    MqttPublisher publisher(settings);
    if (!rightCa) {
        // A broker that cannot prove who it is gets no readings.
        QCOMPARE(publisher.start(3000), MqttPublisher::State::Away);
        publisher.reading(reading(1, 515));
        QCOMPARE(publisher.finish(1000).undelivered, 1u);
        const QStringList said = publisher.takeMessages();
        QVERIFY2(!said.filter(QStringLiteral("certificate verify failed")).isEmpty(), qPrintable(said.join(u'\n')));
        return;
    }
    QCOMPARE(publisher.start(5000), MqttPublisher::State::Connected);
    publisher.reading(reading(1, 515));
    QCOMPARE(publisher.finish(5000).delivered, 1u);
}

QTEST_GUILESS_MAIN(TestMqtt)
#include "tst_mqtt.moc"
