// kv4730-cli watch's outputs against the virtual sensor and the real servers: JSON and line
// protocol parsed on every row, missed readings included; the readings, status and discovery at
// a broker; the end on a signal (queue flushed, offline) and on a kill (the last will); a
// refused login (exit 3, nothing sent on the line); the metrics scraped and checked by promtool;
// a watch of a noisy bus with a silent station, its scrape's counters equal to its health table.

#include "cli_process.h"
#include "support/env_value.h"
#include "support/local_server.h"
#include "support/mosquitto_broker.h"
#include "support/promtool_check.h"
#include "support/sensor_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <map>
#include <memory>
#include <set>

namespace {

// Feeds the rows to the Python script on its standard input, with the format as its one argument.
// An empty result means the script exited with 0; otherwise the result is what it printed, which
// the tests show as their failure message.
QString checkerProblems(const QString &format, const QByteArray &rows)
{
    QProcess checker;
    // Merged, so that a Python traceback on standard error reaches the returned text together with
    // what the script prints on standard output.
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start(QStringLiteral("python3"), {QStringLiteral(KV4730_CHECK_ROWS), format});
    checker.write(rows);
    // Gives the script its end of input. A reader that waits for the end would otherwise sit there
    // until the 20 s below run out.
    checker.closeWriteChannel();
    if (!checker.waitForFinished(20000))
        return QStringLiteral("the checker did not finish");
    return checker.exitCode() == 0 ? QString() : QString::fromUtf8(checker.readAll());
}

// The watch as a child that a test stops itself, its output kept as it comes.
class Watch
{
public:
    // Returns without waiting for the child to do anything, so a test finds out how far it has
    // come by polling out() or err().
    explicit Watch(const QStringList &arguments)
    {
        m_process.start(cliProgram(), arguments);
    }
    // A failed QVERIFY returns from the test at once. The kill here makes sure that a watch
    // without --count does not outlive it and keep the line open.
    ~Watch()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    QProcess &process() { return m_process; }
    // QProcess hands each byte out once, so the pieces are gathered in m_out and every call
    // returns the whole output since the start. That lets a test count rows in it again and again,
    // also after the child has ended.
    QByteArray out()
    {
        m_out += m_process.readAllStandardOutput();
        return m_out;
    }
    QByteArray err()
    {
        m_err += m_process.readAllStandardError();
        return m_err;
    }
    // QProcess itself offers only SIGTERM and SIGKILL, and SIGINT is needed too, hence the system
    // call. Call it while the child runs: processId() is 0 afterwards, and kill() takes 0 as the
    // caller's whole process group.
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// The value of the one sample with this name and these labels, or -1 when the scrape has none.
double sample(const QByteArray &scrape, const QString &nameAndLabels)
{
    // The braces and quotes of a label set are literal text here, so they are escaped, and the
    // multiline option lets ^ and $ match at each line of the scrape. The labels must be given in
    // the order the scrape prints them. The closing brace and quote keep station="1" from matching
    // station="12".
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(nameAndLabels) + QStringLiteral(" (\\S+)$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(scrape));
    // A count cannot be negative, so -1 tells a sample that is absent from one that stands at 0.
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

} // namespace

// Qt Test calls initTestCase() once, and init() and cleanup() around each test function and each
// of its data rows. Every row therefore starts with a new directory and a new sensor whose log is
// its own, which is what lets a test compare requestsSeen() with 0.
class TestCliOutputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsParse_data();
    void rowsParse();
    void influxRowsInInfluxDb();
    void noValidReadingIsNoLux_data();
    void noValidReadingIsNoLux();
    void readingsAtTheBroker();
    void signalFlushesAndSaysOffline_data();
    void signalFlushesAndSaysOffline();
    void killLeavesTheLastWill();
    void refusedLoginSendsNothing_data();
    void refusedLoginSendsNothing();
    void refusedOptions_data();
    void refusedOptions();
    void metricsScrape();
    void plantLibrariesOnlyForAWatchThatUsesThem();
    void busScrapeAgreesWithTheTable();

private:
    // The options that come before the command's name. Tests append further ones of that kind,
    // such as --station, then the command and its own options.
    QStringList line() const;
    // Counts the receive entries in the sensor's log. The sensor is the far end of the line, so
    // this shows what really went out, whatever the program says of itself.
    int requestsSeen() { return int(m_sensor->log().count(" RX ")); }

    // The sensor is given this directory's path, so the directory has to outlive it. Members are
    // destroyed in reverse order, which keeps that rule even when cleanup() has not run.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SensorProcess> m_sensor;
};

void TestCliOutputs::initTestCase()
{
    // A missing tool fails the run and is not skipped, so a machine without the servers cannot
    // report these tests as passed.
    if (!MosquittoBroker::available() || QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QFAIL("mosquitto, mosquitto-clients, promtool (prometheus) and python3 are needed (test.sh installs them)");
}

void TestCliOutputs::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sensor = std::make_unique<SensorProcess>(m_dir->path());
    // The 515 is the reading that the other tests look for in rows, topics and metrics; change it
    // here and they must follow.
    QVERIFY2(m_sensor->start({QStringLiteral("--lux"), QStringLiteral("515"), QStringLiteral("--seed"), QStringLiteral("1")}),
             qPrintable(m_sensor->error()));
}

void TestCliOutputs::cleanup()
{
    // The log is asked for while the sensor still exists; after the reset below there is no object
    // left to ask.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "sensor log:\n" << QString::fromUtf8(m_sensor->log());
    // The sensor goes before the directory it was started in.
    m_sensor.reset();
    m_dir.reset();
}

QStringList TestCliOutputs::line() const
{
    // Without retries a poll of a silent station is one request and about 100 ms of waiting, which
    // keeps the tests of missed readings short and their counts simple.
    return {QStringLiteral("--port"), m_sensor->linkPath(), QStringLiteral("--baud"), QStringLiteral("9600"),
            QStringLiteral("--timeout"), QStringLiteral("100"), QStringLiteral("--retries"), QStringLiteral("0")};
}

void TestCliOutputs::rowsParse_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("station");
    QTest::addColumn<int>("rows");
    // Station 1 is the sensor that init() starts. Nobody answers for station 2, so each of its
    // polls runs into the time-out.
    QTest::newRow("json, answered") << "json" << "1" << 4;
    QTest::newRow("json, missed") << "json" << "2" << 4;
    QTest::newRow("influx, answered") << "influx" << "1" << 4;
    // A missed reading is no point.
    QTest::newRow("influx, missed") << "influx" << "2" << 0;
}

void TestCliOutputs::rowsParse()
{
    QFETCH(QString, format);
    QFETCH(QString, station);
    QFETCH(int, rows);
    const CliRun r = runCli(line() + QStringList{"--station", station, "watch", "--count", "4", "--interval", "50", "--format", format});
    QVERIFY2(r.finished, r.err.constData());
    // Four polls without a single answer end in exit code 4, while the rows for them are still
    // printed where the format has a row for a miss.
    QCOMPARE(r.exitCode, station == QLatin1String("1") ? 0 : 4);
    QCOMPARE(r.outLines().size(), rows);
    // For the missed influx readings the output is empty: the checker must accept that too, and
    // the loop below then has nothing to look at.
    const QString problems = checkerProblems(format, r.out);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    for (const QString &row : r.outLines()) {
        if (format == QLatin1String("json")) {
            const QJsonObject o = QJsonDocument::fromJson(row.toUtf8()).object();
            QCOMPARE(o.value(QStringLiteral("station")).toInt(), station.toInt());
            if (station == QLatin1String("1"))
                QCOMPARE(o.value(QStringLiteral("lux")).toInt(), 515);
            else
                QVERIFY(o.value(QStringLiteral("error")).toString().contains(QStringLiteral("no reply from station 2")));
        } else {
            // The i after 515 marks an integer in line protocol; without it the field would be a
            // float. The blank that follows separates the fields from the time.
            QVERIFY2(row.startsWith(QStringLiteral("kv4730,station=1 lux=515i ")), qPrintable(row));
        }
    }
}

void TestCliOutputs::influxRowsInInfluxDb()
{
    // The rows as InfluxDB 1.6 reads them: the measurement and tags as given, commas, equal
    // signs, blanks and backslashes included; lux an integer field; the row's own time.
    if (QStandardPaths::findExecutable(QStringLiteral("influxd")).isEmpty())
        QFAIL("influxd is not installed (test.sh installs Debian's influxdb)");
    // Each tag carries characters that line protocol treats specially: a blank and a comma in
    // site, an equal sign in line, and in path, which is C:\logs\a\,b once C++ has read it, a
    // backslash directly before a comma. That last pair is the hard one, as a backslash there is
    // also how a comma is escaped.
    const CliRun r = runCli(line() + QStringList{"watch", "--count", "3", "--interval", "50", "--format", "influx",
                                                 "--influx-measurement", "light, hall 2", "--tag", "site=Werk a,b",
                                                 "--tag", "line=x=y", "--tag", "path=C:\\logs\\a\\,b"});
    QVERIFY2(r.finished && r.exitCode == 0, r.err.constData());
    QCOMPARE(r.outLines().size(), 3);
    QProcess roundTrip;
    roundTrip.start(QStringLiteral("python3"), {QStringLiteral(KV4730_INFLUX_ROUNDTRIP), QStringLiteral("light, hall 2")});
    roundTrip.write(r.out);
    roundTrip.closeWriteChannel();
    QVERIFY(roundTrip.waitForFinished(60000));
    const QJsonObject held = QJsonDocument::fromJson(roundTrip.readAllStandardOutput()).object();
    // 204, No Content, is InfluxDB's answer to a write it took in full. Otherwise the failure
    // message joins the server's own error with what the script wrote to standard error.
    QVERIFY2(held.value(QStringLiteral("write")).toInt() == 204,
             qPrintable(held.value(QStringLiteral("write_error")).toString() + QString::fromUtf8(roundTrip.readAllStandardError())));
    QCOMPARE(held.value(QStringLiteral("fields")).toArray(), (QJsonArray{QJsonArray{"lux", "integer"}}));
    // Three keys come from --tag and station from the rows themselves. An escape gone wrong would
    // show here as a cut or an additional key.
    QCOMPARE(held.value(QStringLiteral("tags")).toArray(), (QJsonArray{"line", "path", "site", "station"}));
    const QJsonArray values = held.value(QStringLiteral("values")).toArray();
    QCOMPARE(values.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // time, line, lux, path, site, station
        const QJsonArray point = values.at(i).toArray();
        // The point's time is in milliseconds and the row's in nanoseconds, so six zeros are
        // appended and the two compared as text: 1700000000123 becomes 1700000000123000000. A
        // double holds the 13 digits exactly but not all 19. The time is the row's last field, so
        // taking the part after the last blank works although the measurement and the site hold
        // blanks.
        QCOMPARE(QString::number(qint64(point.at(0).toDouble())) + QStringLiteral("000000"), r.outLines().at(i).section(u' ', -1));
        QCOMPARE(point.at(1).toString(), QStringLiteral("x=y"));
        QCOMPARE(point.at(2).toInt(), 515);
        QCOMPARE(point.at(3).toString(), QStringLiteral("C:\\logs\\a\\,b"));
        QCOMPARE(point.at(4).toString(), QStringLiteral("Werk a,b"));
        QCOMPARE(point.at(5).toString(), QStringLiteral("1"));
    }
    // What a JSON path through Telegraf would write: the same lux as a float, refused.
    QCOMPARE(held.value(QStringLiteral("float_write")).toInt(), 400);
    // This is why the i suffix matters: once the field is an integer, the same value sent as a
    // float is a type conflict, and the server answers 400.
    QVERIFY(held.value(QStringLiteral("float_error")).toString().contains(QStringLiteral("field type conflict")));
}

void TestCliOutputs::noValidReadingIsNoLux_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("row");
    // The patterns are anchored at both ends, so the place of the lux must be empty and not merely
    // lack 65535: plain ends after the blank, csv after the comma.
    QTest::newRow("plain") << "plain" << "^\\S+ 1 $";
    QTest::newRow("csv") << "csv" << "^\\S+,1,$";
    QTest::newRow("json") << "json" << "^\\{\"time\":\"[^\"]+\",\"station\":1,\"lux\":null,\"error\":\"station 1 answered 65535: no valid reading[^\"]*\"\\}$";
    // An empty pattern means that no row at all is expected, since a point needs a field and there
    // is no lux to put in it.
    QTest::newRow("influx") << "influx" << "";
}

void TestCliOutputs::noValidReadingIsNoLux()
{
    // The sensor's top value, 65535: an answer, and no light level in any output.
    QFETCH(QString, format);
    QFETCH(QString, row);
    // Reset first, because the assignment alone would build the new sensor while the old one was
    // still alive, both in the same directory.
    m_sensor.reset();
    m_sensor = std::make_unique<SensorProcess>(m_dir->path());
    QVERIFY2(m_sensor->start({QStringLiteral("--lux"), QStringLiteral("65535")}), qPrintable(m_sensor->error()));
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttSubscriber subscriber(broker.port(), {QStringLiteral("top/#")});
    QString error;
    // The subscriber is up before the watch starts, so it is there for the first message.
    QVERIFY2(subscriber.start(&error), qPrintable(error));

    const CliRun r = runCli(line() + QStringList{"watch", "--count", "2", "--interval", "50", "--format", format, "--mqtt",
                                                 QStringLiteral("mqtt://127.0.0.1:%1/top").arg(broker.port())});
    // The station did answer, so the run ends with 0, unlike a run whose polls were all missed.
    QVERIFY2(r.finished && r.exitCode == 0, r.err.constData());
    QStringList rows = r.outLines();
    // Only csv has a heading. It is checked and taken off here, so that what remains is one row
    // for each reading in each format.
    if (format == QLatin1String("csv"))
        QCOMPARE(rows.takeFirst(), QStringLiteral("time,station,lux"));
    QCOMPARE(rows.size(), row.isEmpty() ? 0 : 2);
    for (const QString &line : rows)
        QVERIFY2(QRegularExpression(row).match(line).hasMatch(), qPrintable(line));
    QVERIFY2(r.err.contains("station 1 answered 65535: no valid reading"), r.err.constData());
    QVERIFY2(r.err.contains("answered 2, missed 0, 2 without a valid reading (65535), no lux"), r.err.constData());

    // Messages arrive some time after the program has ended. Only once both states are here does
    // the check for a missing lux topic mean something; on an empty list it would pass by itself.
    QVERIFY2(subscriber.waitFor([](const QStringList &l) { return l.filter(QStringLiteral("top/1/state")).size() == 2; }),
             qPrintable(subscriber.lines().join(u'\n')));
    QVERIFY2(subscriber.lines().filter(QStringLiteral("top/1/lux")).isEmpty(), qPrintable(subscriber.lines().join(u'\n')));
    for (const QString &line : subscriber.lines().filter(QStringLiteral("top/1/state"))) {
        // A subscriber line is a 0 or 1, the topic and the payload, with blanks between them.
        // Taking everything from the third part on keeps blanks inside the payload.
        const QJsonObject state = QJsonDocument::fromJson(line.section(u' ', 2).toUtf8()).object();
        // isNull() is false for a key that is absent, so the state has to carry lux with an
        // explicit null.
        QVERIFY2(state.value(QStringLiteral("lux")).isNull() && state.value(QStringLiteral("error")).toString().contains(QStringLiteral("65535")),
                 qPrintable(line));
    }
}

void TestCliOutputs::readingsAtTheBroker()
{
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    // Discovery goes out under a prefix of its own, outside the readings' one, so it takes a
    // second filter.
    MqttSubscriber subscriber(broker.port(), {QStringLiteral("site/line1/#"), QStringLiteral("site-ha/#")});
    QString error;
    QVERIFY2(subscriber.start(&error), qPrintable(error));

    const CliRun r = runCli(line() + QStringList{"watch", "--count", "5", "--interval", "50", "--format", "none", "--mqtt",
                                                 QStringLiteral("mqtt://127.0.0.1:%1/site/line1").arg(broker.port()), "--ha-discovery",
                                                 "--ha-prefix", "site-ha"});
    QVERIFY2(r.finished && r.exitCode == 0, r.err.constData());
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains("mqtt: 5 readings delivered"), r.err.constData());
    // The offline status is the last message expected, so the list is copied only after it has
    // come and then holds the whole run.
    QVERIFY(subscriber.waitFor([](const QStringList &l) { return !l.filter(QStringLiteral("site/line1/status offline")).isEmpty(); }));
    const QStringList seen = subscriber.lines();
    QCOMPARE(seen.filter(QStringLiteral("0 site/line1/1/lux 515")).size(), 5);
    // The pattern ends at the closing brace, so a good reading's state has lux as its last key and
    // no error after it.
    QCOMPARE(seen.filter(QRegularExpression(QStringLiteral("^0 site/line1/1/state \\{.*\"lux\":515\\}$"))).size(), 5);
    // online first, offline last; the config before the first reading.
    const qsizetype online = seen.indexOf(QStringLiteral("1 site/line1/status online")) >= 0
        ? seen.indexOf(QStringLiteral("1 site/line1/status online"))
        : seen.indexOf(QStringLiteral("0 site/line1/status online"));
    QVERIFY2(online >= 0, qPrintable(seen.join(u'\n')));
    // The slash in site/line1 becomes an underscore in the identifier, which would otherwise split
    // into two topic levels, and eight hexadecimal digits follow it.
    const QRegularExpression configLine(QStringLiteral("^0 site-ha/sensor/kv4730_site_line1_[0-9a-f]{8}/station_1/config (.*)$"));
    // This is -1 when no config came. value() below then gives an empty string where at() would
    // abort, and the comparison fails with 0 against 10.
    const qsizetype config = seen.indexOf(configLine);
    // Three rounds of 100 ms (one station's time-out, longer than the interval), and no less
    // than 10 s.
    QCOMPARE(QJsonDocument::fromJson(configLine.match(seen.value(config)).captured(1).toUtf8())
                 .object().value(QStringLiteral("expire_after")).toInt(), 10);
    const qsizetype firstLux = seen.indexOf(QStringLiteral("0 site/line1/1/lux 515"));
    QVERIFY2(online < firstLux && config >= 0 && config < firstLux, qPrintable(seen.join(u'\n')));
    QCOMPARE(seen.last(), QStringLiteral("0 site/line1/status offline"));
}

void TestCliOutputs::signalFlushesAndSaysOffline_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestCliOutputs::signalFlushesAndSaysOffline()
{
    QFETCH(int, signal);
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttSubscriber subscriber(broker.port(), {QStringLiteral("sig/#")});
    QString error;
    QVERIFY2(subscriber.start(&error), qPrintable(error));
    Watch watch(line() + QStringList{"watch", "--interval", "50", "--mqtt", QStringLiteral("mqtt://127.0.0.1:%1/sig").arg(broker.port())});
    // Waits until readings are flowing, so that the signal meets a watch at work with messages
    // possibly still queued.
    QTRY_VERIFY_WITH_TIMEOUT(watch.out().count('\n') >= 5, 10000);
    watch.signal(signal);
    QVERIFY(watch.process().waitForFinished(15000));
    // A process that dies of a signal is reported as a crash. NormalExit shows that the program
    // caught the signal and came to its end by itself.
    QCOMPARE(watch.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(watch.process().exitCode(), 0);
    // Counted after the exit, so that rows printed between the signal and the end are included;
    // they have to reach the broker as well.
    const qsizetype readings = watch.out().count('\n');
    // Every reading printed reached the broker, and then the offline status.
    QVERIFY2(watch.err().contains(QStringLiteral("mqtt: %1 readings delivered\n").arg(readings).toUtf8()), watch.err().constData());
    QVERIFY(subscriber.waitFor([](const QStringList &l) { return !l.isEmpty() && l.last() == QLatin1String("0 sig/status offline"); }));
    QCOMPARE(subscriber.lines().filter(QStringLiteral("0 sig/1/lux 515")).size(), readings);
}

void TestCliOutputs::killLeavesTheLastWill()
{
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttSubscriber subscriber(broker.port(), {QStringLiteral("will/status")});
    QString error;
    QVERIFY2(subscriber.start(&error), qPrintable(error));
    Watch watch(line() + QStringList{"watch", "--interval", "50", "--mqtt", QStringLiteral("mqtt://127.0.0.1:%1/will").arg(broker.port())});
    // A broker publishes a will only for a client whose connection it has accepted. Killed before
    // online was seen, the watch might not have left one.
    QVERIFY(subscriber.waitFor([](const QStringList &l) { return l.contains(QStringLiteral("0 will/status online")); }));
    // Gone without a word, as a machine that loses its power: the broker speaks for it.
    watch.signal(SIGKILL);
    // SIGKILL cannot be caught, so the program has no chance to send this message itself.
    QVERIFY(subscriber.waitFor([](const QStringList &l) { return l.contains(QStringLiteral("0 will/status offline")); }));
}

void TestCliOutputs::refusedLoginSendsNothing_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("wrong password, environment") << QByteArray("guess") << false;
    QTest::newRow("wrong password, file") << QByteArray("guess") << true;
}

void TestCliOutputs::refusedLoginSendsNothing()
{
    QFETCH(QByteArray, password);
    QFETCH(bool, fromFile);
    MosquittoBroker broker({QStringLiteral("line1"), QStringLiteral("s3cret"), {}, {}});
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QStringList arguments = line() + QStringList{"watch", "--interval", "50", "--mqtt",
                                                 QStringLiteral("mqtt://127.0.0.1:%1/login").arg(broker.port()), "--mqtt-user", "line1"};
    // In one row the variable carries the password; in the other it gets the marker and the file
    // named by --mqtt-password-file carries the password.
    const EnvValue env("KV4730_MQTT_PASSWORD", fromFile ? QByteArray("<unset>") : password);
    if (fromFile) {
        // The file is closed at the end of this block, which writes out the buffered password
        // before the program is started to read it.
        QFile file(m_dir->filePath(QStringLiteral("password")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(password + '\n');
        arguments << QStringLiteral("--mqtt-password-file") << file.fileName();
    }
    const CliRun r = runCli(arguments);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains("refused the login of user \"line1\": not authorised"), r.err.constData());
    QVERIFY2(!r.err.contains(password), "the password is never shown");
    // The login is settled before the first request, so a watch that cannot deliver its readings
    // leaves the line untouched.
    QCOMPARE(requestsSeen(), 0);

    // The right one: readings go out.
    const EnvValue right("KV4730_MQTT_PASSWORD", "s3cret");
    // Same broker, user and sensor as above, so the password is the only thing that made the
    // difference.
    QStringList rightArguments = line() + QStringList{"watch", "--count", "2", "--interval", "50", "--mqtt",
                                                      QStringLiteral("mqtt://127.0.0.1:%1/login").arg(broker.port()), "--mqtt-user", "line1"};
    const CliRun ok = runCli(rightArguments);
    QVERIFY2(ok.exitCode == 0 && ok.err.contains("mqtt: 2 readings delivered"), ok.err.constData());
}

void TestCliOutputs::refusedOptions_data()
{
    QTest::addColumn<QStringList>("options");
    // A part of the message and not the whole of it: refusedOptions() looks for it anywhere in
    // standard error.
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown format") << QStringList{"--format", "xml"} << "--format takes plain, csv, json, influx or none";
    QTest::newRow("two formats") << QStringList{"--csv", "--format", "json"} << "--csv and --format json ask for two formats";
    QTest::newRow("user without broker") << QStringList{"--mqtt-user", "u"} << "--mqtt-user needs --mqtt";
    QTest::newRow("discovery without broker") << QStringList{"--ha-discovery"} << "--ha-discovery needs --mqtt";
    QTest::newRow("CA file without TLS") << QStringList{"--mqtt", "mqtt://h/p", "--mqtt-cafile", "/etc/hostname"} << "--mqtt-cafile is for mqtts://";
    QTest::newRow("password file without user") << QStringList{"--mqtt", "mqtt://h/p", "--mqtt-password-file", "/etc/hostname"} << "--mqtt-password-file needs --mqtt-user";
    QTest::newRow("missing password file") << QStringList{"--mqtt", "mqtt://h/p", "--mqtt-user", "u", "--mqtt-password-file", "/nonexistent"} << "no such file";
    // 0 lies just below the lowest queue length allowed, which is 1.
    QTest::newRow("queue of none") << QStringList{"--mqtt", "mqtt://h/p", "--mqtt-queue", "0"} << "--mqtt-queue takes a whole number from 1 to 1000000";
    QTest::newRow("password on the command line") << QStringList{"--mqtt", "mqtt://u:pw@h/p"} << "no user or password in the URL";
    // A port ends at 65535, so 99999 makes the URL unreadable. The message quotes the option even
    // so, and the password in it must come out as three asterisks.
    QTest::newRow("password in a URL that does not parse") << QStringList{"--mqtt", "mqtt://u:S3cretPW@h:99999/p"} << "--mqtt mqtt://u:***@h:99999/p: not a URL";
    QTest::newRow("discovery prefix without discovery") << QStringList{"--mqtt", "mqtt://h/p", "--ha-prefix", "ha"} << "--ha-prefix needs --ha-discovery";
    // + and # are MQTT's wildcards, valid in a subscription but not in a topic that is published
    // to.
    QTest::newRow("wildcard in the discovery prefix") << QStringList{"--mqtt", "mqtt://h/p", "--ha-discovery", "--ha-prefix", "ha/+"} << "--ha-prefix ha/+: the prefix must not hold + or #";
    QTest::newRow("empty level in the discovery prefix") << QStringList{"--mqtt", "mqtt://h/p", "--ha-discovery", "--ha-prefix", "ha/"} << "--ha-prefix ha/: the prefix must not hold an empty level";
    QTest::newRow("tag without influx rows") << QStringList{"--format", "json", "--tag", "site=a"} << "--tag needs --format influx";
    QTest::newRow("tag without a value") << QStringList{"--format", "influx", "--tag", "site"} << "--tag site: is not KEY=VALUE";
    QTest::newRow("the rows' own tag") << QStringList{"--format", "influx", "--tag", "station=9"} << "--tag station=9: names a tag the rows keep";
    // A real newline, which in line protocol ends the point and would break the row in two.
    QTest::newRow("newline in a tag") << QStringList{"--format", "influx", "--tag", "site=a\nb"} << "has a value that holds a control character";
    QTest::newRow("tag ending in a backslash") << QStringList{"--format", "influx", "--tag", "path=C:\\"} << "ends in a backslash";
    QTest::newRow("empty measurement") << QStringList{"--format", "influx", "--influx-measurement", ""} << "--influx-measurement is empty";
    // The URL's %01 is decoded before the check, so a control character cannot slip into a topic
    // in its encoded form.
    QTest::newRow("control character in the prefix") << QStringList{"--mqtt", "mqtt://127.0.0.1/a%01b"} << "the prefix must not hold control characters";
    QTest::newRow("metrics address by name") << QStringList{"--metrics", "example.com:9101"} << "is not an IP address";
    // No options stands for the one case that does not run watch: refusedOptions() then gives
    // --metrics to read.
    QTest::newRow("output option of another command") << QStringList{} << "--metrics belongs to watch";
}

void TestCliOutputs::refusedOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const bool otherCommand = options.isEmpty();
    const CliRun r = otherCommand ? runCli(line() + QStringList{"read", "--metrics", "9101"})
                                  : runCli(line() + QStringList{"watch"} + options);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    // Asked of every row, though only the row with the URL that does not parse holds this
    // password.
    QVERIFY2(!r.err.contains("S3cretPW"), r.err.constData());
    // Options are judged before the line is used, so a refused command asks the sensor nothing.
    QCOMPARE(requestsSeen(), 0);
}

void TestCliOutputs::metricsScrape()
{
    // Port 0 lets the system choose a free one, so runs side by side do not collide. The chosen
    // port is known only from the message on standard error, which is read next.
    Watch watch(line() + QStringList{"watch", "--interval", "100", "--format", "none", "--metrics", "0"});
    QRegularExpressionMatch address;
    // The macro evaluates the expression again and again. The assignment inside it keeps the match
    // that succeeded, so the port can be taken from it afterwards.
    QTRY_VERIFY_WITH_TIMEOUT((address = QRegularExpression(QStringLiteral("metrics on http://127\\.0\\.0\\.1:(\\d+)/metrics"))
                                            .match(QString::fromUtf8(watch.err()))).hasMatch(), 10000);
    const int port = address.captured(1).toInt();
    QString error;
    QByteArray scrape;
    // The scrape that first shows the reading is kept, and the checks below all look at that one
    // text and not at a later state.
    QTRY_VERIFY_WITH_TIMEOUT((scrape = httpGet(port, QStringLiteral("/metrics"), &error)).contains("kv4730_illuminance_lux{station=\"1\"} 515"), 10000);
    QVERIFY2(promtoolProblems(scrape).isEmpty(), qPrintable(promtoolProblems(scrape)));
    QVERIFY(scrape.contains("kv4730_up{station=\"1\"} 1"));
    // The counter is there at 0 before any failure has happened, so its first failure shows as a
    // rise and not as a new series.
    QVERIFY(scrape.contains("kv4730_exchanges_total{outcome=\"no_reply\",station=\"1\"} 0"));
    watch.signal(SIGTERM);
    QVERIFY(watch.process().waitForFinished(5000));
    QCOMPARE(watch.process().exitCode(), 0);

    // A station that does not answer: up 0 and no lux.
    Watch silent(line() + QStringList{"--station", "7", "watch", "--interval", "100", "--format", "none", "--metrics", "0"});
    // Until the new watch has named its address this assigns a failed match, so the first watch's
    // port cannot be used by mistake.
    QTRY_VERIFY_WITH_TIMEOUT((address = QRegularExpression(QStringLiteral("metrics on http://127\\.0\\.0\\.1:(\\d+)/metrics"))
                                            .match(QString::fromUtf8(silent.err()))).hasMatch(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT((scrape = httpGet(address.captured(1).toInt(), QStringLiteral("/metrics"), &error)).contains("kv4730_up{station=\"7\"} 0"), 10000);
    QVERIFY2(!scrape.contains("kv4730_illuminance_lux{"), scrape.constData());
    QVERIFY(QRegularExpression(QStringLiteral("kv4730_exchanges_total\\{outcome=\"no_reply\",station=\"7\"\\} [1-9]")).match(QString::fromUtf8(scrape)).hasMatch());
    QVERIFY2(promtoolProblems(scrape).isEmpty(), qPrintable(promtoolProblems(scrape)));
}

void TestCliOutputs::busScrapeAgreesWithTheTable()
{
    // Four sensors on one line, one of them silent and one too late, a bit flipped in some
    // frames: requests repeated, CRC errors, a station that backs off, late bytes dropped while
    // another station is asked. The scrape counts requests as the table does, not queries.
    QTemporaryDir dir;
    SensorProcess bus(dir.path(), 5);
    // Station 9 answers after 150 ms against a time-out of 100, so its bytes come in while the
    // next request is under way. The fixed seed decides which frames the noise hits; the checks
    // for faults and for complete readings below depend on it.
    QVERIFY2(bus.start({"--stations", "1,5,9,12", "--lux", "515", "--silent", "12", "--late", "9:150", "--noise", "0.3",
                        "--seed", "7"}),
             qPrintable(bus.error()));
    QVERIFY(bus.keepLineOpen());
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttSubscriber subscriber(broker.port(), {QStringLiteral("bus/+/state")});
    QString error;
    QVERIFY2(subscriber.start(&error), qPrintable(error));

    const QString stats = dir.filePath(QStringLiteral("stats.json"));
    // With one retry the silent and the late station take about 400 ms of a round between them.
    // The interval of 2000 leaves a pause long enough for the scrape below.
    Watch watch({"--port", bus.linkPath(), "--baud", "9600", "--timeout", "100", "--retries", "1", "--stats-json", stats,
                 "--station", "1,5,9,12", "watch", "--interval", "2000", "--format", "json", "--metrics", "0", "--mqtt",
                 QStringLiteral("mqtt://127.0.0.1:%1/bus").arg(broker.port())});
    QRegularExpressionMatch address;
    QTRY_VERIFY_WITH_TIMEOUT((address = QRegularExpression(QStringLiteral("metrics on http://127\\.0\\.0\\.1:(\\d+)/metrics"))
                                            .match(QString::fromUtf8(watch.err()))).hasMatch(), 10000);
    // Three rounds, then between two rounds (no row for half a second, the next 2 s after
    // the last began): the counts stand still until the watch is stopped.
    QTRY_VERIFY_WITH_TIMEOUT(watch.out().count('\n') >= 8, 15000);
    QElapsedTimer quiet;
    quiet.start();
    // Here rows is the size of the output in bytes. Any growth starts the 500 ms anew, and the
    // wait of at most 50 ms in each pass lets new output be read. The loop ends in a pause between
    // rounds, when no exchange is open.
    for (qsizetype rows = watch.out().size(); quiet.elapsed() < 500;) {
        watch.process().waitForReadyRead(50);
        if (watch.out().size() != rows) {
            rows = watch.out().size();
            quiet.restart();
        }
    }
    // Taken while the watch still serves it. The table is read from the file after the exit, so an
    // exchange between the two would make them differ.
    const QByteArray scrape = httpGet(address.captured(1).toInt(), QStringLiteral("/metrics"), &error);
    watch.signal(SIGTERM);
    QVERIFY(watch.process().waitForFinished(10000));
    QCOMPARE(watch.process().exitCode(), 0);
    QVERIFY2(!scrape.isEmpty(), qPrintable(error));
    QVERIFY2(promtoolProblems(scrape).isEmpty(), qPrintable(promtoolProblems(scrape)));

    const std::map<int, QJsonObject> table = healthOf(stats);
    QCOMPARE(table.size(), std::size_t(4));
    int faults = 0;
    for (const auto &[station, row] : table) {
        const QString label = QStringLiteral("station=\"%1\"").arg(station);
        // Puts outcome before station, as the scrape prints them. A counter that is missing gives
        // -1, which no count in the table equals, so it fails and does not pass as 0.
        const auto counter = [&](const char *outcome) {
            return sample(scrape, QStringLiteral("kv4730_exchanges_total{outcome=\"%1\",%2}").arg(QLatin1String(outcome), label));
        };
        const auto field = [&](const char *name) { return row.value(QLatin1String(name)).toDouble(); };
        QCOMPARE(sample(scrape, QStringLiteral("kv4730_requests_total{%1}").arg(label)), field("sent"));
        QCOMPARE(counter("answered"), field("answered"));
        QCOMPARE(counter("no_reply"), field("no_reply"));
        QCOMPARE(counter("crc_error"), field("crc_errors"));
        QCOMPARE(counter("exception"), field("exceptions"));
        QCOMPARE(counter("malformed"), field("malformed"));
        QCOMPARE(sample(scrape, QStringLiteral("kv4730_dropped_bytes_total{%1}").arg(label)), field("dropped_late_bytes"));
        // A reply time exists only for a reply that could be read, be it a reading or an
        // exception. Time-outs, CRC errors and malformed replies add nothing to the count.
        QCOMPARE(sample(scrape, QStringLiteral("kv4730_reply_time_seconds_count{%1}").arg(label)),
                 field("answered") + field("exceptions"));
        // Station 9 does reply, but after its time-out, so it counts as down just as the silent 12
        // does.
        const bool answers = station == 1 || station == 5;
        QCOMPARE(sample(scrape, QStringLiteral("kv4730_up{%1}").arg(label)), answers ? 1.0 : 0.0);
        faults += int(field("crc_errors") + field("malformed"));
    }
    // Without a damaged frame the comparisons of CRC errors and malformed replies would be 0
    // against 0 and prove nothing. A new seed or noise rate has to pass this again.
    QVERIFY2(faults > 0, "the noise hit no reply: the seed shows nothing");
    QVERIFY2(table.at(12).value(QStringLiteral("no_reply")).toInt() > 0, scrape.constData());
    QVERIFY2(table.at(9).value(QStringLiteral("dropped_late_bytes")).toInt() > 0, scrape.constData());
    // Below 0 is how sample() says that there is none: a station that did not answer has no lux at
    // all, not a lux of 0.
    QVERIFY2(sample(scrape, QStringLiteral("kv4730_illuminance_lux{station=\"12\"}")) < 0, scrape.constData());

    // Each row names its station, standard output's and the broker's alike.
    std::set<int> rowStations;
    for (const QByteArray &row : watch.out().split('\n')) {
        // The output ends in a newline, so the split leaves an empty piece at the end.
        if (row.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(row).object();
        const int station = o.value(QStringLiteral("station")).toInt();
        rowStations.insert(station);
        // Holds for each row, so 1 and 5 must not lose a single poll: where the noise spoils a
        // reply, the one retry has to bring the reading. Fewer retries or another seed can break
        // this.
        QCOMPARE(o.value(QStringLiteral("lux")).isNull(), station == 9 || station == 12);
    }
    QCOMPARE(rowStations, (std::set<int>{1, 5, 9, 12}));
    for (const int station : {1, 5, 9, 12})
        QVERIFY2(subscriber.waitFor([station](const QStringList &l) {
                     // One arg() fills both places. The comma or brace after the number keeps
                     // station 1 from matching the state of station 12.
                     return !l.filter(QRegularExpression(QStringLiteral("^0 bus/%1/state \\{.*\"station\":%1[,}]").arg(station))).isEmpty();
                 }),
                 qPrintable(subscriber.lines().join(u'\n')));
    const QString problems = checkerProblems(QStringLiteral("json"), watch.out());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCliOutputs)

// The outputs' libraries come with the plug-in, which only a watch with --mqtt or --metrics
// loads: the program itself needs none of them, a read runs without the plug-in, and a watch
// that needs it and cannot find it says so before it asks anything.
void TestCliOutputs::plantLibrariesOnlyForAWatchThatUsesThem()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {cliProgram()});
    QVERIFY(ldd.waitForFinished(10000));
    const QByteArray needed = ldd.readAllStandardOutput();
    // Shows that ldd did list something. On empty output the checks below, which look for
    // libraries that must be absent, would all pass.
    QVERIFY(needed.contains("libQt6Core"));
    for (const char *library : {"libmosquitto", "libprometheus", "libcivetweb", "libssl", "libcrypto"})
        QVERIFY2(!needed.contains(library), library);

    // A directory that holds the copied program and nothing else, so there is no plug-in beside
    // it.
    const QString alone = QDir(m_dir->path()).filePath(QStringLiteral("alone"));
    QVERIFY(QDir().mkpath(alone));
    const QString program = QDir(alone).filePath(QStringLiteral("kv4730-cli"));
    QVERIFY(QFile::copy(cliProgram(), program));
    const CliRun read = runCli(line() + QStringList{"read"}, program);
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.out, QByteArray("515\n"));
    // The read has already asked the sensor, so the watch is measured against this count and not
    // against 0.
    const int requests = requestsSeen();
    const CliRun watch = runCli(line() + QStringList{"watch", "--count", "1", "--metrics", "0"}, program);
    QCOMPARE(watch.exitCode, 3);
    // The first place named is the program's own directory. The comparison stops at "nor", so the
    // second place is left open.
    QVERIFY2(watch.err.startsWith("kv4730-cli: cannot load the outputs to the plant: no " + QFile::encodeName(alone)
                                  + "/kv4730-plant-outputs.so nor "),
             watch.err.constData());
    QCOMPARE(requestsSeen(), requests);
}

#include "tst_cli_outputs.moc"
