// kv4730-cli against the virtual sensor: every command with its output and exit code, the
// refusals that send nothing, a silent station, the watch as CSV and its end on a signal.

#include "cli_process.h"
#include "support/installed_layout.h"
#include "support/sensor_process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// The program where a test wants it, beside a comm.set or in an installed layout.
bool copyProgram(const QString &to)
{
    // QFile::copy does not overwrite, so it returns false when the target already exists. The
    // owner's execute bit is added to the permissions the copy has, since the tests start it as a
    // program.
    return QFile::copy(cliProgram(), to) && QFile::setPermissions(to, QFile::permissions(to) | QFile::ExeOwner);
}

} // namespace

// Starts the command line program as a separate process for each case and compares its output, its
// exit code and what the sensor logged. init gives every test function and data row a fresh sensor
// at 500 lux, so counts in the log start at zero and a changed parameter or address does not reach
// the next row. Most tests go through run, which puts the port and baud from line before the
// arguments and returns once the program is done. Tests that must act while the program still
// runs, by a signal or by stopping the sensor, drive a QProcess themselves.
class TestCliSensor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commands_data();
    void commands();
    void readRegistersReachesTheParameters();
    void setWritesTheParameter_data();
    void setWritesTheParameter();
    void setAddressMovesTheSensor();
    void refusedValuesSendNothing_data();
    void refusedValuesSendNothing();
    void rangeHintInTheWindowsLanguage_data();
    void rangeHintInTheWindowsLanguage();
    void silentStationIsNoReply_data();
    void silentStationIsNoReply();
    void verboseShowsEveryFrame();
    void watchCsvParses_data();
    void watchCsvParses();
    void watchGoesOnPastMissedReplies();
    void signalEndsWatch_data();
    void signalEndsWatch();
    void signalEndsWatchWithoutAnswer();
    void signalEndsScan();
    void lostOutputIsAFailure_data();
    void lostOutputIsAFailure();
    void lineTiming_data();
    void lineTiming();
    void lineLostEndsWatch();
    void portFromCommSetAndLink();
    void installedProgramUsesTheConfigDirectory();
    void portThatCannotOpen_data();
    void portThatCannotOpen();

private:
    QStringList line() const;
    CliRun run(const QStringList &arguments) const { return runCli(line() + arguments); }
    // Counts the frames the sensor has logged as received, whatever station they are for. The log
    // is written by another process, so a caller should poll this value and not read it once.
    int requestsSeen();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SensorProcess> m_sensor;
};

// Runs before each data row. A QVERIFY that fails here skips the test function, and cleanup still
// follows.
void TestCliSensor::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sensor = std::make_unique<SensorProcess>(m_dir->path());
    QVERIFY2(m_sensor->start({QStringLiteral("--lux"), QStringLiteral("500"), QStringLiteral("--seed"), QStringLiteral("1")}),
             qPrintable(m_sensor->error()));
    // A scan's first probes wait only as long as the line's timing says.
    QVERIFY2(m_sensor->keepLineOpen(), qPrintable(m_sensor->error()));
}

void TestCliSensor::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning().noquote() << "sensor log:\n" << QString::fromUtf8(m_sensor->log());
    // The sensor works in this directory, so it is stopped before the directory goes.
    m_sensor.reset();
    m_dir.reset();
}

QStringList TestCliSensor::line() const
{
    return {QStringLiteral("--port"), m_sensor->linkPath(), QStringLiteral("--baud"), QStringLiteral("9600")};
}

int TestCliSensor::requestsSeen()
{
    return int(m_sensor->log().count(" RX "));
}

void TestCliSensor::commands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("out");
    // Text that standard error must contain; an empty one leaves standard error unchecked.
    QTest::addColumn<QString>("err");

    QTest::newRow("read") << QStringList{"read"} << QStringList{"500"} << QString();
    QTest::newRow("get scale") << QStringList{"get", "scale"} << QStringList{"1.0000"} << QString();
    QTest::newRow("get mode") << QStringList{"get", "mode"} << QStringList{"1"} << QString();
    QTest::newRow("get upload-interval") << QStringList{"get", "upload-interval"} << QStringList{"1"} << QString();
    QTest::newRow("get correction") << QStringList{"get", "correction"} << QStringList{"1000"} << QString();
    QTest::newRow("get 5 (hidden row)") << QStringList{"get", "5"} << QStringList{"1000"} << QString();
    // The answer goes to standard output and the remark about "exactly one" to standard error, so
    // a script that reads the output gets the bare number.
    QTest::newRow("address") << QStringList{"address"} << QStringList{"1"} << QStringLiteral("exactly one");
    // A found station is listed as address, baud and lux. Stations 2 and 3 do not exist here and
    // leave no line.
    QTest::newRow("scan 1-3") << QStringList{"--turnaround", "20", "scan", "--from", "1", "--to", "3"} << QStringList{"1 9600 500"} << QString();
    QTest::newRow("--station 1 read") << QStringList{"--station", "1", "read"} << QStringList{"500"} << QString();
}

void TestCliSensor::commands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, out);
    QFETCH(QString, err);

    const CliRun r = run(arguments);
    QVERIFY2(r.finished, r.err.constData());
    QCOMPARE(r.exitCode, 0);
    // findings is compared and not the plain output, because a scan line goes on with a measured
    // turnaround, which no table can foresee.
    QCOMPARE(r.findings(), out);
    if (!err.isEmpty())
        QVERIFY2(r.err.contains(err.toUtf8()), r.err.constData());
}

void TestCliSensor::readRegistersReachesTheParameters()
{
    const CliRun r = run({"read", "--registers", "6"});
    QVERIFY2(r.finished, r.err.constData());
    QCOMPARE(r.exitCode, 0);
    // Registers 0 to 3 measure (1 to 3 follow the light model), 4 to 9 are the parameters.
    const QStringList lines = r.outLines();
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.first(), QStringLiteral("0 500"));
    // Registers are shown as the raw numbers they hold: the scale that get prints as 1.0000 is
    // 10000 here, and register 5 is the mode.
    QCOMPARE(lines.at(4), QStringLiteral("4 10000"));
    QCOMPARE(lines.at(5), QStringLiteral("5 1"));
}

void TestCliSensor::setWritesTheParameter_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("value");
    // What both set and a later get print, which need not be the text that was typed.
    QTest::addColumn<QString>("shown");
    QTest::newRow("scale 1.5 (15000)") << "scale" << "1.5" << "1.5000";
    QTest::newRow("scale 0.2, its least") << "scale" << "0.2" << "0.2000";
    // Named by its row number 0 here. With four decimals 5.0000 becomes 50000, which still fits an
    // unsigned 16-bit register.
    QTest::newRow("scale 5, its most") << "0" << "5" << "5.0000";
    QTest::newRow("mode 2") << "mode" << "2" << "2";
    QTest::newRow("upload-interval 65000") << "upload-interval" << "65000" << "65000";
    // An exponent is accepted as long as the value comes out whole.
    QTest::newRow("correction 1e3") << "correction" << "1e3" << "1000";
    // Both set and get print the code 15, not the 8 that was asked for.
    QTest::newRow("correction 8 travels as the code 15") << "correction" << "8" << "15";
    QTest::newRow("row 4, 2000") << "4" << "2000" << "2000";
}

void TestCliSensor::setWritesTheParameter()
{
    QFETCH(QString, parameter);
    QFETCH(QString, value);
    QFETCH(QString, shown);

    const CliRun set = run({"set", parameter, value});
    QVERIFY2(set.finished, set.err.constData());
    QCOMPARE(set.exitCode, 0);
    QCOMPARE(set.outLines(), QStringList{shown});
    // A second process reads the value back, so it must come from the sensor and not from what set
    // remembered.
    const CliRun get = run({"get", parameter});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.outLines(), QStringList{shown});
}

void TestCliSensor::setAddressMovesTheSensor()
{
    const CliRun change = run({"set-address", "1", "9"});
    QCOMPARE(change.exitCode, 0);
    QCOMPARE(change.outLines(), QStringList{"address 1 changed to 9; station 9 answers with 500 lx"});
    // Three runs look at the move from different sides: the new address answers, the address query
    // finds it without being told, and the old address times out with exit code 4.
    QCOMPARE(run({"--station", "9", "read"}).outLines(), QStringList{"500"});
    QCOMPARE(run({"address"}).outLines(), QStringList{"9"});
    // The old address is silent now.
    QCOMPARE(run({"--station", "1", "--timeout", "100", "--retries", "0", "read"}).exitCode, 4);
}

// Each row is refused before the line is used. The limits are tried one step outside: 5.0001 and
// 0.1999 for the scale, 0 and 65001 for the upload interval, 49 for the watch interval where other
// tests use 50.
void TestCliSensor::refusedValuesSendNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("set scale 5.0001") << QStringList{"set", "scale", "5.0001"} << "0.2000-5.0000";
    QTest::newRow("set scale 0.1999") << QStringList{"set", "scale", "0.1999"} << "值范围为：0.2000-5.0000";
    QTest::newRow("set scale 1.23456") << QStringList{"set", "scale", "1.23456"} << "at most 4 decimals";
    QTest::newRow("set mode 3") << QStringList{"set", "mode", "3"} << "1-2";
    QTest::newRow("set mode 1.5") << QStringList{"set", "mode", "1.5"} << "whole numbers";
    QTest::newRow("set upload-interval 0") << QStringList{"set", "upload-interval", "0"} << "1-65000";
    QTest::newRow("set upload-interval 65001") << QStringList{"set", "upload-interval", "65001"} << "1-65000";
    QTest::newRow("set correction 2001") << QStringList{"set", "correction", "2001"} << "1-2000";
    // A value that begins with a minus must reach the range check and not be taken for an option.
    QTest::newRow("set correction -1") << QStringList{"set", "correction", "-1"} << "1-2000";
    QTest::newRow("set 5 abc") << QStringList{"set", "5", "abc"} << "not a number";
    // Hexadecimal and "nan" are turned down as text, although common number parsers accept them.
    QTest::newRow("set scale 0x10") << QStringList{"set", "scale", "0x10"} << "not a number";
    QTest::newRow("set scale nan") << QStringList{"set", "scale", "nan"} << "not a number";
    QTest::newRow("set humidity 1") << QStringList{"set", "humidity", "1"} << "unknown parameter";
    // The rows run from 0 to 5, so 6 is the first number without a parameter.
    QTest::newRow("get 6") << QStringList{"get", "6"} << "unknown parameter";
    QTest::newRow("set scale (no value)") << QStringList{"set", "scale"} << "takes 2 argument";
    QTest::newRow("set-address 0 5") << QStringList{"set-address", "0", "5"} << "1 to 249";
    QTest::newRow("set-address 1 250") << QStringList{"set-address", "1", "250"} << "1 to 249";
    QTest::newRow("set-address 1 2.5") << QStringList{"set-address", "1", "2.5"} << "1 to 249";
    QTest::newRow("--station 250") << QStringList{"--station", "250", "read"} << "--station";
    QTest::newRow("--station 0") << QStringList{"--station", "0", "read"} << "--station";
    QTest::newRow("read --registers 25") << QStringList{"read", "--registers", "25"} << "--registers";
    QTest::newRow("read --registers 0") << QStringList{"read", "--registers", "0"} << "--registers";
    QTest::newRow("watch --interval 49") << QStringList{"watch", "--interval", "49"} << "--interval";
    QTest::newRow("scan --from 10 --to 5") << QStringList{"scan", "--from", "10", "--to", "5"} << "above";
    // A scan ends at a lower address than --station and set-address allow: 248 is refused here,
    // while those two take up to 249.
    QTest::newRow("scan --to 248") << QStringList{"scan", "--to", "248"} << "--to";
    // An option that fits another command is an error and is not silently dropped.
    QTest::newRow("read --csv") << QStringList{"read", "--csv"} << "belongs to watch";
    QTest::newRow("--timeout 0") << QStringList{"--timeout", "0", "read"} << "--timeout";
    QTest::newRow("--baud 9600x") << QStringList{"--baud", "9600x", "read"} << "--baud";
    QTest::newRow("no command") << QStringList{} << "no command";
    QTest::newRow("unknown command") << QStringList{"reed"} << "unknown command";
    QTest::newRow("unknown option") << QStringList{"read", "--lux"} << "Unknown option";
    QTest::newRow("--byte-timeout 0") << QStringList{"--byte-timeout", "0", "read"} << "--byte-timeout";
    QTest::newRow("--byte-timeout 60001") << QStringList{"--byte-timeout", "60001", "read"} << "--byte-timeout";
    QTest::newRow("watch --time utc") << QStringList{"watch", "--time", "utc"} << "--time takes rfc3339 or local";
    QTest::newRow("read --time local") << QStringList{"read", "--time", "local"} << "belongs to watch";
}

void TestCliSensor::refusedValuesSendNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const CliRun r = run(arguments);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 2);
    // Decoded as UTF-8 first, since one of the expected messages holds Chinese text.
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    QVERIFY(r.out.isEmpty());
    // The sensor handles requests in order: one that comes after and is its first proves
    // that the refused run sent nothing.
    QCOMPARE(run({"read"}).exitCode, 0);
    // Polled because the program can have its reply before the log has been read up to that frame.
    // A refused run that had sent one request would bring the count to 2.
    QTRY_COMPARE(requestsSeen(), 1);
}

// Both English locales get the English hint; C and German get the Chinese one, so Chinese is what
// remains when the language is not English.
void TestCliSensor::rangeHintInTheWindowsLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("C.UTF-8: Chinese") << "C.UTF-8" << QStringList{"set", "scale", "9"}
                                      << "9 is outside the range 0.2000-5.0000 of row 0 (值范围为：0.2000-5.0000)";
    QTest::newRow("en_US.UTF-8: English") << "en_US.UTF-8" << QStringList{"set", "scale", "9"}
                                          << "9 is outside the range 0.2000-5.0000 of row 0 (Range: 0.2000-5.0000)";
    // The hint is quoted for text that is no number as well, not only for a number outside the
    // range.
    QTest::newRow("en_GB, not a number") << "en_GB.UTF-8" << QStringList{"set", "mode", "x"}
                                         << "\"x\" is not a number; row 1 takes 1-2 (Range: 1-polled  2-active upload)";
    QTest::newRow("de_DE.UTF-8: Chinese") << "de_DE.UTF-8" << QStringList{"set", "correction", "0"}
                                          << "0 is outside the range 1-2000 of row 3 (值范围为：1-2000，默认为1000)";
}

// The program's own words stay English; the hint it quotes is the window's, in the language
// the window shows under the same locale.
void TestCliSensor::rangeHintInTheWindowsLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliRun r = runCli(line() + arguments, cliProgram(), 20000, locale);
    QCOMPARE(r.exitCode, 2);
    // The whole message is compared, so an added or missing word fails too. trimmed takes off the
    // line end.
    QCOMPARE(QString::fromUtf8(r.err).trimmed(), QStringLiteral("kv4730-cli: set: ") + message);
}

void TestCliSensor::silentStationIsNoReply_data()
{
    QTest::addColumn<QString>("retries");
    // One more than the retries, since the first request is not a retry.
    QTest::addColumn<int>("tries");
    QTest::newRow("no retry") << "0" << 1;
    QTest::newRow("one retry") << "1" << 2;
}

void TestCliSensor::silentStationIsNoReply()
{
    QFETCH(QString, retries);
    QFETCH(int, tries);

    constexpr int timeoutMs = 300;
    const CliRun r = run({"--station", "3", "--timeout", QString::number(timeoutMs), "--retries", retries, "read"});
    QCOMPARE(r.exitCode, 4);
    // The text stops at "tr" so that it fits both "1 try" and "2 tries".
    QVERIFY2(r.err.contains(QStringLiteral("no reply from station 3 within 300 ms (%1 tr").arg(tries).toUtf8()),
             r.err.constData());
    QVERIFY(r.out.isEmpty());
    // Each try waits out its time-out, and no more than a process start besides.
    QVERIFY2(r.elapsedMs >= tries * timeoutMs, qPrintable(QString::number(r.elapsedMs)));
    QVERIFY2(r.elapsedMs < tries * timeoutMs + 2000, qPrintable(QString::number(r.elapsedMs)));
    // The sensor logs a request for another station without answering it, so the tries can be
    // counted from its side as well.
    QTRY_COMPARE(int(m_sensor->log().count("for station 3")), tries);
}

void TestCliSensor::verboseShowsEveryFrame()
{
    const CliRun r = run({"-v", "read"});
    QCOMPARE(r.exitCode, 0);
    QStringList lines = QString::fromUtf8(r.err).split(u'\n', Qt::SkipEmptyParts);
    // First what the line was tuned to: a pseudo-terminal refuses low latency and holds
    // nothing back.
    QCOMPARE(lines.size(), 4);
    // The time stamp takes 29 characters and a space follows, so the text of each line begins at
    // position 30.
    QVERIFY2(lines.at(0).mid(30).startsWith(QStringLiteral("-- low latency refused by the driver")), r.err.constData());
    QCOMPARE(lines.at(1).mid(30), QStringLiteral("-- adapter allowance 0 ms: a pseudo-terminal"));
    // Drops the two lines about the tuning, which leaves the request at index 0 and the reply at
    // index 1.
    lines = lines.mid(2);
    // The frame log's time, as the window's log and the virtual sensor write it.
    static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d "));
    QVERIFY2(time.match(lines.at(0)).hasMatch() && time.match(lines.at(1)).hasMatch(), r.err.constData());
    // Station 1, function 03, from register 0, one register, then the two bytes of the CRC.
    QCOMPARE(lines.at(0).mid(30), QStringLiteral("TX 01 03 00 00 00 01 84 0A"));
    // The reply carries 2 data bytes, 01 F4, which is 1 x 256 + 244 = 500 lux.
    QCOMPARE(lines.at(1).mid(30), QStringLiteral("RX 01 03 02 01 F4 B8 53"));
}

void TestCliSensor::watchCsvParses_data()
{
    QTest::addColumn<QStringList>("option");
    QTest::addColumn<QString>("format"); // empty: RFC 3339 with its offset
    QTest::addColumn<QString>("pattern");
    QTest::newRow("default: 2026-12-31T09:30:18.123+08:00")
        << QStringList{} << QString() << "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$";
    QTest::newRow("--time rfc3339") << QStringList{"--time", "rfc3339"} << QString()
                                    << "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$";
    // The local form has no offset. QDateTime reads such text as local time, so it can still be
    // compared with the current time.
    QTest::newRow("--time local: 2026-12-31 09:30:18.123") << QStringList{"--time", "local"} << "yyyy-MM-dd HH:mm:ss.zzz"
                                                           << "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$";
}

void TestCliSensor::watchCsvParses()
{
    QFETCH(QStringList, option);
    QFETCH(QString, format);
    QFETCH(QString, pattern);

    // Set one second back to leave some room before the first row. From then on each row is
    // measured against the one before it.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const CliRun r = run(QStringList{"watch", "--count", "5", "--csv", "--interval", "50"} + option);
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.outLines();
    // The header and five readings.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.first(), QStringLiteral("time,station,lux"));
    const QRegularExpression shape(pattern);
    QDateTime previous = before;
    for (const QString &row : lines.mid(1)) {
        const QStringList fields = row.split(u',');
        QCOMPARE(fields.size(), 3);
        QVERIFY2(shape.match(fields.at(0)).hasMatch(), qPrintable(row));
        const QDateTime time = format.isEmpty() ? QDateTime::fromString(fields.at(0), Qt::ISODateWithMs)
                                                : QDateTime::fromString(fields.at(0), format);
        // Equal times are allowed; a row may only not go back in time or lie in the future.
        QVERIFY2(time.isValid() && time >= previous && time <= QDateTime::currentDateTime(), qPrintable(row));
        previous = time;
        QCOMPARE(fields.at(1), QStringLiteral("1"));
        QCOMPARE(fields.at(2), QStringLiteral("500"));
    }
    // The counts go to standard error, which keeps the CSV on standard output free of anything but
    // rows.
    QVERIFY2(r.err.contains("asked 5, answered 5, missed 0, min / mean / max lux 500 / 500.0 / 500"), r.err.constData());
}

void TestCliSensor::watchGoesOnPastMissedReplies()
{
    // Nobody answers as station 4, so all three requests time out. The short time-out and no
    // retries keep the test quick.
    const CliRun r = run({"--station", "4", "--timeout", "50", "--retries", "0", "watch", "--count", "3", "--interval", "50"});
    // Not one answer in the whole watch: no sensor there.
    QCOMPARE(r.exitCode, 4);
    const QStringList lines = r.outLines();
    QCOMPARE(lines.size(), 3);
    for (const QString &row : lines)
        QVERIFY2(row.endsWith(QStringLiteral(" 4 ")), qPrintable(row));
    QCOMPARE(int(r.err.count("no reply from station 4")), 3);
    QVERIFY2(r.err.contains("asked 3, answered 0, missed 3"), r.err.constData());
}

void TestCliSensor::signalEndsWatch_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestCliSensor::signalEndsWatch()
{
    QFETCH(int, signal);

    // run returns only after the program has ended, so a QProcess is used here to send the signal
    // while it is running.
    QProcess watch;
    watch.start(cliProgram(), line() + QStringList{"watch", "--interval", "50"});
    QVERIFY(watch.waitForStarted());
    QByteArray out;
    // The condition itself collects the output: every poll appends what is new and counts the
    // lines so far. Three lines show that the watch is well under way before the signal is sent.
    QTRY_VERIFY_WITH_TIMEOUT((out += watch.readAllStandardOutput()).count('\n') >= 3, 10000);
    ::kill(pid_t(watch.processId()), signal);
    QVERIFY(watch.waitForFinished(5000));
    // A process killed by the signal would be reported as CrashExit, so this shows that the
    // program handled the signal and ended by itself.
    QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(watch.exitCode(), 0);
    // Lines written between the last poll and the end belong to the count as well; without them it
    // could fall short of the number asked.
    out += watch.readAllStandardOutput();
    const QByteArray err = watch.readAllStandardError();
    const qsizetype lines = out.count('\n');
    // arg replaces both %1, so asked and answered must each equal the number of lines. Without
    // --csv there is no header to subtract.
    QVERIFY2(err.contains(QStringLiteral("asked %1, answered %1, missed 0").arg(lines).toUtf8()), err.constData());
    // The bus health follows, station 1's row with the same count.
    static const QRegularExpression row(QStringLiteral("\\n +1 +(\\d+) +(\\d+) +0 +0 +0 +0 +0 +0 +[0-9.]+ / "));
    const QRegularExpressionMatch health = row.match(QString::fromUtf8(err));
    // The two captured numbers must match the lines on standard output, and the six columns after
    // them must be zero.
    QVERIFY2(health.hasMatch() && health.captured(1).toInt() == lines && health.captured(2).toInt() == lines, err.constData());
}

// A scan stopped halfway lists what it found and ends with the health of what it asked.
void TestCliSensor::signalEndsScan()
{
    QProcess scan;
    scan.start(cliProgram(), line() + QStringList{"--timeout", "100", "scan"});
    QVERIFY(scan.waitForStarted());
    QByteArray out;
    // Waits for station 1 to be listed, so the signal falls while the scan is busy with the silent
    // addresses behind it.
    QTRY_VERIFY_WITH_TIMEOUT((out += scan.readAllStandardOutput()).contains("1 9600 500 turnaround "), 10000);
    ::kill(pid_t(scan.processId()), SIGINT);
    QVERIFY(scan.waitForFinished(5000));
    QCOMPARE(scan.exitStatus(), QProcess::NormalExit);
    // Stopping a scan that found a sensor counts as success.
    QCOMPARE(scan.exitCode(), 0);
    const QByteArray err = scan.readAllStandardError();
    // Station 1 alone would not prove much: the row for the other stations shows that the silent
    // ones asked so far are in the health as well.
    QVERIFY2(err.contains("bus health:") && err.contains("other station"), err.constData());
    QVERIFY2(!err.contains(" 247 "), err.constData());
}

void TestCliSensor::signalEndsWatchWithoutAnswer()
{
    // Stopped before any station 4 answered: however it ended, the watch saw no sensor.
    QProcess watch;
    watch.start(cliProgram(), line() + QStringList{"--station", "4", "--timeout", "50", "--retries", "0", "watch", "--interval", "50"});
    QVERIFY(watch.waitForStarted());
    QByteArray out;
    // Two lines mean that at least two requests went unanswered before the signal.
    QTRY_VERIFY_WITH_TIMEOUT((out += watch.readAllStandardOutput()).count('\n') >= 2, 10000);
    ::kill(pid_t(watch.processId()), SIGTERM);
    QVERIFY(watch.waitForFinished(5000));
    QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
    // The same kind of signal gives 0 in signalEndsWatch, where readings came in. Here no reply
    // was seen, and that decides the code.
    QCOMPARE(watch.exitCode(), 4);
    QVERIFY(watch.readAllStandardError().contains("answered 0"));
}

// Covers commands that print once, commands that print many rows, and the help and version texts,
// which have to report the loss as well.
void TestCliSensor::lostOutputIsAFailure_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("read") << QStringList{"read"};
    QTest::newRow("read --registers 3") << QStringList{"read", "--registers", "3"};
    QTest::newRow("get scale") << QStringList{"get", "scale"};
    QTest::newRow("address") << QStringList{"address"};
    QTest::newRow("scan --to 2") << QStringList{"--turnaround", "20", "scan", "--to", "2"};
    QTest::newRow("watch --count 5 --csv") << QStringList{"watch", "--count", "5", "--csv", "--interval", "50"};
    QTest::newRow("watch --count 5") << QStringList{"watch", "--count", "5", "--interval", "50"};
    // Without a count the watch would run on: the failure ends it.
    QTest::newRow("watch") << QStringList{"watch", "--interval", "50"};
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("--version") << QStringList{"--version"};
}

void TestCliSensor::lostOutputIsAFailure()
{
    QFETCH(QStringList, arguments);
    // /dev/full is a Linux device on which every write fails as if the disk were full.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this machine");

    const CliRun r = runCliWithOutputTo(QStringLiteral("/dev/full"), line() + arguments);
    QVERIFY2(r.finished, r.err.constData());
    QCOMPARE(r.exitCode, 6);
    QVERIFY2(r.err.contains("kv4730-cli: cannot write to standard output: "), r.err.constData());
    // The message comes once, even for a watch that had several rows to write.
    QCOMPARE(int(r.err.count("cannot write")), 1);
}

void TestCliSensor::lineTiming_data()
{
    QTest::addColumn<QString>("baud");
    QTest::newRow("4800") << "4800";
    QTest::newRow("19200") << "19200";
}

// A sensor that keeps a real line's pace: replies come byte by byte, and a request needs
// 3.5 characters of silence before it to be a frame of its own.
void TestCliSensor::lineTiming()
{
    QFETCH(QString, baud);

    // A second sensor beside the one from init, in the same directory. As a local it ends with
    // this function, before cleanup deletes that directory.
    SensorProcess paced(m_dir->path(), 5);
    QVERIFY2(paced.start({"--lux", "500", "--baud", baud}), qPrintable(paced.error()));
    QVERIFY2(paced.keepLineOpen(), qPrintable(paced.error()));
    // This local list hides the line method, whose port belongs to the other sensor. No retries,
    // so a frame lost to bad timing fails the test and is not covered by a second try.
    const QStringList line{"--port", paced.linkPath(), "--baud", baud, "--retries", "0"};
    // 24 is the most registers a read takes, and so gives the longest reply: 3 + 48 + 2 = 53 bytes
    // that arrive one by one.
    const CliRun all = runCli(line + QStringList{"read", "--registers", "24"});
    QCOMPARE(all.exitCode, 0);
    QCOMPARE(all.outLines().size(), 24);
    // Write, echo, then at once the query at the new address; and back.
    QCOMPARE(runCli(line + QStringList{"set-address", "1", "2"}).exitCode, 0);
    // Moves the sensor back to address 1, where the scan and the watch below expect it.
    QCOMPARE(runCli(line + QStringList{"--station", "2", "set-address", "2", "1"}).exitCode, 0);
    // Each probe waits only as long as the line's timing says.
    const CliRun scan = runCli(line + QStringList{"--turnaround", "20", "scan", "--to", "3"});
    QCOMPARE(scan.exitCode, 0);
    // Stations 2 and 3 are silent; a late reply must not be credited to either of them.
    QCOMPARE(scan.findings(), QStringList{"1 " + baud + " 500"});
    const CliRun watch = runCli(line + QStringList{"watch", "--count", "3", "--interval", "50", "--csv"});
    QCOMPARE(watch.exitCode, 0);
    // The header and three readings.
    QCOMPARE(watch.outLines().size(), 4);
    // After all these runs the log must hold no frame the sensor passed over, which a request sent
    // too early would cause.
    QVERIFY2(!paced.log().contains("ignored"), paced.log().constData());
}

void TestCliSensor::lineLostEndsWatch()
{
    QProcess watch;
    watch.start(cliProgram(), line() + QStringList{"watch", "--interval", "50"});
    QVERIFY(watch.waitForStarted());
    QByteArray out;
    // The watch must be reading before the sensor goes; otherwise this would only test a port that
    // cannot be opened.
    QTRY_VERIFY_WITH_TIMEOUT((out += watch.readAllStandardOutput()).count('\n') >= 2, 10000);
    // The cable pulled out.
    QVERIFY(m_sensor->stop());
    // The watch has no count, so only the lost line can end it. The check keeps processing events
    // until QProcess has seen the exit.
    QTRY_COMPARE_WITH_TIMEOUT(watch.state(), QProcess::NotRunning, 5000);
    // The same code as for a port that cannot be opened. It differs from the 4 of a silent
    // station, where the line itself still works.
    QCOMPARE(watch.exitCode(), 3);
    const QByteArray err = watch.readAllStandardError();
    // The summary is still printed, so the counts up to the loss are kept.
    QVERIFY2(err.contains("the port went away") && err.contains("watch: asked"), err.constData());
}

void TestCliSensor::portFromCommSetAndLink()
{
    // The program beside its comm.set and the sensor's COM4 link, as the window keeps them.
    const QString program = m_dir->filePath(QStringLiteral("kv4730-cli"));
    QVERIFY(copyProgram(program));

    // Has to run before comm.set is written: with neither a file nor --port there is no port to
    // use, which is refused as a usage error.
    const CliRun withoutFile = runCli({"read"}, program);
    QCOMPARE(withoutFile.exitCode, 2);
    QVERIFY2(withoutFile.err.contains("give --port"), withoutFile.err.constData());

    QFile commSet(m_dir->filePath(QStringLiteral("comm.set")));
    QVERIFY(commSet.open(QIODevice::WriteOnly));
    // The number of the COM port and the baud, with the line end Windows uses.
    commSet.write("4,9600\r\n");
    // Closed before the program starts, since the text could otherwise still sit in the buffer of
    // QFile.
    commSet.close();
    QCOMPARE(runCli({"read"}, program).outLines(), QStringList{"500"});
    QCOMPARE(runCli({"--port", "COM4", "read"}, program).outLines(), QStringList{"500"});
    // The name is taken in either case. The other baud does no harm, because a pseudo-terminal
    // passes bytes on whatever rate is set.
    QCOMPARE(runCli({"--port", "com4", "--baud", "19200", "read"}, program).outLines(), QStringList{"500"});
    // COM5 has no link: it is the PC's sixth port, /dev/ttyS4, which this machine may lack.
    const CliRun com5 = runCli({"--port", "COM5", "read"}, program);
    // COM numbers begin at 1 and ttyS numbers at 0, so 5 becomes 4. Where the device exists the
    // exit code depends on the machine and is left open.
    if (!QFile::exists(QStringLiteral("/dev/ttyS4")))
        QCOMPARE(com5.exitCode, 3);
    QVERIFY2(com5.err.contains("/dev/ttyS4"), com5.err.constData());
}

void TestCliSensor::installedProgramUsesTheConfigDirectory()
{
    // In an installed layout the settings and the COM links are looked up in a data directory and
    // not beside the program, so both are placed there.
    InstalledLayout layout;
    QVERIFY(layout.isValid());
    const QString program = layout.install(cliProgram());
    QVERIFY(!program.isEmpty());
    QVERIFY(QDir().mkpath(layout.dataDir()));
    QFile commSet(layout.dataDir() + QStringLiteral("/comm.set"));
    QVERIFY(commSet.open(QIODevice::WriteOnly));
    commSet.write("7,9600\r\n");
    commSet.close();
    // linkPath is itself a link, so COM7 is made to point at the device behind it. The link has to
    // carry the number that comm.set names.
    QVERIFY(QFile::link(QFileInfo(m_sensor->linkPath()).symLinkTarget(), layout.dataDir() + QStringLiteral("/COM7")));

    QCOMPARE(runCli({"read"}, program).outLines(), QStringList{"500"});
    // The same link must also serve when the port is given by name and comm.set is not needed.
    QCOMPARE(runCli({"--port", "COM7", "--baud", "9600", "read"}, program).outLines(), QStringList{"500"});
}

void TestCliSensor::portThatCannotOpen_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "/nonexistent/ttyUSB9" << "the device does not exist";
    // /dev/null exists and can be opened, so the refusal has to come from a check that it is a
    // serial line.
    QTest::newRow("not a serial port") << "/dev/null" << "not a serial port";
}

void TestCliSensor::portThatCannotOpen()
{
    QFETCH(QString, device);
    QFETCH(QString, reason);

    // Calls runCli directly, as line would add the port of the working sensor.
    const CliRun r = runCli({"--port", device, "--baud", "9600", "read"});
    QCOMPARE(r.exitCode, 3);
    // The message must name the device as it was given together with the reason, so the two cases
    // can be told apart although they share exit code 3.
    QVERIFY2(r.err.contains(QStringLiteral("cannot open %1: %2").arg(device, reason).toUtf8()), r.err.constData());
}

// No display is needed: the tests run with a QCoreApplication, which is enough for QProcess and
// its events.
QTEST_GUILESS_MAIN(TestCliSensor)
#include "tst_cli_sensor.moc"
