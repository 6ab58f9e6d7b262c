// What the operator gives the outputs: the broker's URL, the metrics address, the password
// file; every refusal with its reason, and nothing secret taken from the command line.

#include "outputs/metrics_address.h"
#include "outputs/mqtt_settings.h"
#include "outputs/mqtt_target.h"
#include "support/env_value.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestOutputSettings : public QObject
{
    Q_OBJECT

private slots:
    void mqttUrl_data();
    void mqttUrl();
    void metricsAddress_data();
    void metricsAddress();
    void password_data();
    void password();
};

void TestOutputSettings::mqttUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("host and prefix") << "mqtt://broker/plant/line1" << "broker" << 1883 << false << "plant/line1" << "";
    QTest::newRow("port, trailing slash") << "mqtt://10.0.0.5:1884/plant/" << "10.0.0.5" << 1884 << false << "plant" << "";
    QTest::newRow("mqtts default port") << "mqtts://broker.example/p" << "broker.example" << 8883 << true << "p" << "";
    QTest::newRow("no prefix") << "mqtt://broker" << "broker" << 1883 << false << "kv4730" << "";
    QTest::newRow("IPv6") << "mqtt://[::1]:1883/x" << "::1" << 1883 << false << "x" << "";
    QTest::newRow("password in URL") << "mqtt://u:secret@broker/p" << "" << 0 << false << "" << "no user or password in the URL";
    QTest::newRow("user in URL") << "mqtt://u@broker/p" << "" << 0 << false << "" << "no user or password in the URL";
    QTest::newRow("other scheme") << "http://broker/p" << "" << 0 << false << "" << "the scheme must be mqtt or mqtts";
    QTest::newRow("no host") << "mqtt:///p" << "" << 0 << false << "" << "no host";
    QTest::newRow("wildcard +") << "mqtt://broker/plant/+" << "" << 0 << false << "" << "must not hold + or #";
    QTest::newRow("wildcard # escaped") << "mqtt://broker/plant%23" << "" << 0 << false << "" << "must not hold + or #";
    QTest::newRow("empty level") << "mqtt://broker/a//b" << "" << 0 << false << "" << "empty level";
    QTest::newRow("query") << "mqtt://broker/p?qos=2" << "" << 0 << false << "" << "no query";
    QTest::newRow("not a URL") << "broker:1883" << "" << 0 << false << "" << "the scheme must be";
    // A URL that does not parse keeps its password out of the message all the same.
    QTest::newRow("password, port out of range") << "mqtt://u:secret@host:99999/x" << "" << 0 << false << "" << "mqtt://u:***@host:99999/x: not a URL";
    QTest::newRow("password, blank in the host") << "mqtt://u:secret@ho st/x" << "" << 0 << false << "" << "not a URL";
    QTest::newRow("password, bad IPv6") << "mqtt://u:secret@[zz]/x" << "" << 0 << false << "" << "not a URL";
    QTest::newRow("password with a slash") << "mqtt://u:sec/ret@[zz]/x" << "" << 0 << false << "" << "u:***@[zz]/x";
    QTest::newRow("password, no scheme") << "u:secret@host" << "" << 0 << false << "" << "u:***@host: the scheme must be";
    // Topics the broker would take: UTF-8 as it is, up to 65535 bytes with the station's levels.
    QTest::newRow("UTF-8 prefix") << "mqtt://h/werk/zeile_%C3%A4" << "h" << 1883 << false << "werk/zeile_ä" << "";
    QTest::newRow("longest prefix") << "mqtt://h/" + QString(65525, u'a') << "h" << 1883 << false << QString(65525, u'a') << "";
    // Topics MQTT forbids, which the broker answers by closing the connection.
    QTest::newRow("control character") << "mqtt://h/a%01b" << "" << 0 << false << "" << "control characters (U+0001)";
    QTest::newRow("C1 control character") << "mqtt://h/a%C2%85b" << "" << 0 << false << "" << "control characters (U+0085)";
    QTest::newRow("DEL") << "mqtt://h/a%7Fb" << "" << 0 << false << "" << "control characters (U+007F)";
    QTest::newRow("encoded surrogate") << "mqtt://h/a%ED%A0%80" << "" << 0 << false << "" << "not valid UTF-8";
    QTest::newRow("not UTF-8") << "mqtt://h/a%FFb" << "" << 0 << false << "" << "not valid UTF-8";
    QTest::newRow("overlong") << "mqtt://h/a%C0%AFb" << "" << 0 << false << "" << "not valid UTF-8";
    QTest::newRow("non-character") << "mqtt://h/a%EF%BF%BF" << "" << 0 << false << "" << "non-character U+FFFF";
    QTest::newRow("prefix too long") << "mqtt://h/" + QString(65526, u'a') << "" << 0 << false << "" << "the prefix is 65526 bytes long";
}

void TestOutputSettings::mqttUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(QString, prefix);
    QFETCH(QString, refusal);
    QString error;
    const std::optional<MqttTarget> target = parseMqttUrl(url, &error);
    if (!refusal.isEmpty()) {
        QVERIFY(!target);
        QVERIFY2(error.contains(refusal), qPrintable(error.left(500)));
        QVERIFY2(error.size() < 500, "a long URL is not repeated whole");
        // The refusal, which may go to a log, never repeats a password it was given.
        QVERIFY2(!error.contains(QStringLiteral("secret")), qPrintable(error));
        return;
    }
    QVERIFY2(target, qPrintable(error));
    QCOMPARE(target->host, host);
    QCOMPARE(target->port, port);
    QCOMPARE(target->tls, tls);
    QCOMPARE(target->prefix, prefix);
}

void TestOutputSettings::metricsAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bind");
    QTest::newRow("port alone: loopback") << "9101" << "127.0.0.1:9101";
    QTest::newRow("colon and port: loopback") << ":9101" << "127.0.0.1:9101";
    QTest::newRow("every address, when asked") << "0.0.0.0:9101" << "0.0.0.0:9101";
    QTest::newRow("IPv6 loopback") << "[::1]:9101" << "[::1]:9101";
    QTest::newRow("a free port") << "0" << "127.0.0.1:0";
    QTest::newRow("a name") << "localhost:9101" << "";
    QTest::newRow("IPv6 without brackets") << "::1:9101" << "";
    QTest::newRow("port too high") << "65536" << "";
    QTest::newRow("no port") << "127.0.0.1:" << "";
    QTest::newRow("signed port") << "+9101" << "";
}

void TestOutputSettings::metricsAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, bind);
    QString error;
    const std::optional<MetricsAddress> address = parseMetricsAddress(text, &error);
    if (bind.isEmpty()) {
        QVERIFY(!address);
        QVERIFY(error.startsWith(QStringLiteral("--metrics ")));
        return;
    }
    QVERIFY2(address, qPrintable(error));
    QCOMPARE(address->bindText(), bind);
}

void TestOutputSettings::password_data()
{
    QTest::addColumn<QByteArray>("fileContent"); // "<none>": no file given
    QTest::addColumn<QByteArray>("variable");     // "<unset>": not set
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("password");     // "<none>": none
    QTest::newRow("file, final newline") << QByteArray("s3cret\n") << QByteArray("<unset>") << true << QByteArray("s3cret");
    QTest::newRow("file, CRLF") << QByteArray("s3cret\r\nmore") << QByteArray("<unset>") << true << QByteArray("s3cret");
    QTest::newRow("file over the variable") << QByteArray("fromfile") << QByteArray("fromenv") << true << QByteArray("fromfile");
    QTest::newRow("variable") << QByteArray("<none>") << QByteArray("fromenv") << true << QByteArray("fromenv");
    QTest::newRow("neither") << QByteArray("<none>") << QByteArray("<unset>") << true << QByteArray("<none>");
    QTest::newRow("empty file") << QByteArray("") << QByteArray("<unset>") << true << QByteArray("");
    QTest::newRow("longer than MQTT carries") << QByteArray(70000, 'x') << QByteArray("<unset>") << false << QByteArray();
}

void TestOutputSettings::password()
{
    QFETCH(QByteArray, fileContent);
    QFETCH(QByteArray, variable);
    QFETCH(bool, ok);
    QFETCH(QByteArray, password);
    const EnvValue env(MqttPasswordVariable, variable);
    QTemporaryDir dir;
    QString path;
    if (fileContent != "<none>") {
        path = dir.filePath(QStringLiteral("password"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileContent);
    }
    std::optional<QByteArray> read;
    QString error;
    QCOMPARE(readMqttPassword(path, &read, &error), ok);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        QVERIFY(!error.contains(QStringLiteral("xxxx")));
        return;
    }
    QCOMPARE(read.value_or("<none>"), password);
}

QTEST_GUILESS_MAIN(TestOutputSettings)
#include "tst_output_settings.moc"
