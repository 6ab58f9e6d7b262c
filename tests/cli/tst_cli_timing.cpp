// kv4730-cli against sensors that answer as real ones do, some milliseconds after a request:
// a scan finds every one and tells its turnaround, on the virtual bus at its default timing and
// on a responder of the test's own; an adapter that echoes the request is skipped; and the
// line's rates are all reachable.

#include "cli_process.h"
#include "support/sensor_process.h"

#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

// Stations and their turnarounds in ms.
using Turnarounds = std::map<int, int>;


// The sensors of the responder, a program of the test's: "ready" once its link is there; it
// ends when its standard input closes.
struct Responder
{
    QProcess process;

    bool start(const QString &link, int baud, const Turnarounds &turnaroundMs)
    {
        QStringList stations;
        for (const auto &[station, ms] : turnaroundMs)
            stations << QStringLiteral("%1:%2").arg(station).arg(ms);
        return start(link, baud, stations);
    }
    // stations: STATION:MS, or STATION:MS:junk for one whose replies are bytes of no reply.
    bool start(const QString &link, int baud, const QStringList &stations)
    {
        process.start(QStringLiteral(KV4730_LATE_RESPONDER), QStringList{link, QString::number(baud)} + stations);
        return process.waitForStarted() && process.waitForReadyRead(5000) && process.readAllStandardOutput().startsWith("ready");
    }
    ~Responder()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(2000))
            process.kill();
    }
};

// A scan's findings by station: the rest of the line, and the turnaround in ms (-1: none).
std::map<int, std::pair<QString, double>> findingsOf(const CliRun &scan)
{
    static const QRegularExpression row(QStringLiteral("^(\\d+) \\d+ (.*?)(?: turnaround ([0-9.]+) ms)?$"));
    std::map<int, std::pair<QString, double>> found;
    for (const QString &line : scan.outLines()) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            found[m.captured(1).toInt()] = {m.captured(2), m.captured(3).isEmpty() ? -1.0 : m.captured(3).toDouble()};
    }
    return found;
}

} // namespace

class TestCliTiming : public QObject
{
    Q_OBJECT

private slots:
    void scanFindsEverySensorAndItsTurnaround_data();
    void scanFindsEverySensorAndItsTurnaround();
    void lateStationHoldsNoOneBack();
    void untiedLateBytesNameTheRemedy();
    void addressCommandsHearSlowSensors();
    void echoingAdapterIsSkipped();
    void sensorsSpeak14400();
    void watchNamesATwinAndCountsAskedApart();
};

void TestCliTiming::scanFindsEverySensorAndItsTurnaround_data()
{
    QTest::addColumn<bool>("virtualBus");
    QTest::addColumn<QStringList>("busOptions");
    QTest::addColumn<Turnarounds>("turnaroundMs"); // the sensors that must be found, and theirs
    QTest::addColumn<int>("twin");                        // 0: none

    // Each sensor at the address of its turnaround, so that one's late reply does not fall on
    // another's probe: a twin at 200, a silent sensor at 210.
    const Turnarounds five{{3, 3}, {8, 8}, {25, 25}, {60, 60}, {150, 150}};
    QStringList options{"--stations", "3,8,25,60,150,200,210", "--twin", "200", "--silent", "210", "--baud", "19200", "--lux", "500"};
    for (const auto &[station, ms] : five)
        options << "--turnaround" << QStringLiteral("%1:%2").arg(station).arg(ms);
    QTest::newRow("virtual bus: 3 to 150 ms, a twin, a silent sensor") << true << options << five << 200;
    QTest::newRow("responder of the test's own: 8 to 150 ms")
        << false << QStringList{} << Turnarounds{{8, 8}, {25, 25}, {60, 60}, {150, 150}} << 0;
}

void TestCliTiming::scanFindsEverySensorAndItsTurnaround()
{
    QFETCH(bool, virtualBus);
    QFETCH(QStringList, busOptions);
    QFETCH(Turnarounds, turnaroundMs);
    QFETCH(int, twin);

    QTemporaryDir dir;
    SensorProcess sensor(dir.path());
    Responder responder;
    const QString link = dir.filePath("COM4");
    if (virtualBus)
        QVERIFY2(sensor.start(busOptions), qPrintable(sensor.error()));
    else
        QVERIFY(responder.start(link, 19200, turnaroundMs));

    const QString stats = dir.filePath("stats.json");
    // What is wrong with a scan's findings, or nothing. Sensors that are found and the twin do
    // not depend on the machine's load; a turnaround within 2 ms does, where another program
    // holds the CPU while a reply comes: a scan off by more is run once again.
    const auto checked = [&](const CliRun &scan) -> QString {
        if (!scan.finished || scan.exitCode != 0)
            return QStringLiteral("exit %1: %2").arg(scan.exitCode).arg(QString::fromUtf8(scan.err));
        const auto found = findingsOf(scan);
        const auto health = healthOf(stats);
        if (found.size() != turnaroundMs.size() + (twin ? 1 : 0))
            return QStringLiteral("found %1 stations:\n%2").arg(found.size()).arg(QString::fromUtf8(scan.out + scan.err));
        for (const auto &[station, ms] : turnaroundMs) {
            if (!found.contains(station))
                return QStringLiteral("station %1 missed:\n%2").arg(station).arg(QString::fromUtf8(scan.out + scan.err));
            const auto &[reading, turnaround] = found.at(station);
            if (reading.toInt() <= 0)
                return QStringLiteral("station %1 read %2").arg(station).arg(reading);
            if (qAbs(turnaround - ms) > 2)
                return QStringLiteral("turnaround of station %1: %2 ms, not %3").arg(station).arg(turnaround).arg(ms);
            // The health holds the same figure (its least: a loaded machine only adds to it).
            if (!health.contains(station))
                return QStringLiteral("station %1 missing from the health").arg(station);
            const double least = health.at(station).value("turnaround_ms").toObject().value("min").toDouble();
            if (qAbs(least - ms) > 2)
                return QStringLiteral("turnaround of station %1: health %2 ms").arg(station).arg(least);
        }
        if (twin && (!found.contains(twin) || found.at(twin).first != QLatin1String("garbled")
                     || !scan.err.contains(QStringLiteral("two sensors at address %1").arg(twin).toUtf8())))
            return QStringLiteral("station %1 not garbled:\n%2").arg(twin).arg(QString::fromUtf8(scan.out + scan.err));
        return {};
    };
    const QStringList arguments{"--port", link, "--baud", "19200", "--stats-json", stats, "scan", "--to", "220"};
    const QString first = checked(runCli(arguments));
    QVERIFY2(first.isEmpty() || first.startsWith(QLatin1String("turnaround")), qPrintable(first));
    if (!first.isEmpty()) {
        const QString again = checked(runCli(arguments));
        QVERIFY2(again.isEmpty(), qPrintable(first + "\nagain: " + again));
    }
}

// One sensor 40 ms late: the others hear the next request and answer it in their own time.
void TestCliTiming::lateStationHoldsNoOneBack()
{
    QTemporaryDir dir;
    SensorProcess sensor(dir.path());
    QVERIFY2(sensor.start({"--stations", "9,10", "--late", "9:40", "--baud", "19200", "--lux", "500"}), qPrintable(sensor.error()));
    const CliRun scan = runCli({"--port", sensor.linkPath(), "--baud", "19200", "scan", "--from", "9", "--to", "10"});
    QCOMPARE(scan.exitCode, 0);
    const auto found = findingsOf(scan);
    QCOMPARE(int(found.size()), 2);
    // 10 answered in its own time, long before 9's reply, which it would otherwise follow.
    QVERIFY2(found.at(10).second < 30, scan.out.constData());
    QVERIFY2(found.at(9).second >= 42, scan.out.constData());
    QVERIFY(sensor.stop());
    QVERIFY2(sensor.log().contains("-- station 9: requests 2, replies 2"), sensor.log().constData());
}

// Bytes that come after the last probe and make no reply of any station: the scan's last line
// says what to give.
void TestCliTiming::untiedLateBytesNameTheRemedy()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("COM4");
    Responder junk;
    QVERIFY(junk.start(link, 19200, QStringList{"1:3", "3:40:junk"}));
    const CliRun scan = runCli({"--port", link, "--baud", "19200", "scan", "--to", "3"});
    QCOMPARE(scan.exitCode, 0);
    // Station 1 is found, whether at its first probe or by its reply coming late.
    QCOMPARE(scan.findings().size(), 1);
    QVERIFY2(scan.findings().at(0).startsWith("1 19200 "), scan.out.constData());
    // The scan's own last line, before the bus health.
    const QStringList err = QString::fromUtf8(scan.err).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype health = err.indexOf(QStringLiteral("kv4730-cli: bus health:"));
    QVERIFY2(health > 0, scan.err.constData());
    const QString last = err.at(health - 1);
    QVERIFY2(last.contains("5 late bytes came that made no whole reply of a station asked") && last.contains("--turnaround MS")
                 && last.contains("--adapter-latency MS"),
             scan.err.constData());
}

// A sensor slower than the wait still has its address: set-address does not move another onto
// it; and two sensors whose replies to the address read do not collide are two all the same.
void TestCliTiming::addressCommandsHearSlowSensors()
{
    QTemporaryDir dir;
    SensorProcess sensor(dir.path());
    QVERIFY2(sensor.start({"--stations", "1,5", "--turnaround", "1:3", "--turnaround", "5:30", "--late", "5:170", "--baud", "19200"}),
             qPrintable(sensor.error()));
    const QStringList line{"--port", sensor.linkPath(), "--baud", "19200", "--timeout", "100", "--retries", "0"};
    const CliRun move = runCli(line + QStringList{"set-address", "1", "5"});
    QCOMPARE(move.exitCode, 7);
    QVERIFY2(move.err.contains("set-address refused: station 5 answers, 2"), move.err.constData());
    const CliRun address = runCli(line + QStringList{"address"});
    QCOMPARE(address.exitCode, 5);
    QVERIFY2(address.err.contains("more bytes came after the reply to the address read"), address.err.constData());
    QVERIFY(address.out.isEmpty());
    QVERIFY(sensor.stop());
    QVERIFY2(!sensor.log().contains("(now "), sensor.log().constData());
}

// An adapter that hands the master its own request back: every command works with the
// default --local-echo, and the health counts each echo.
void TestCliTiming::echoingAdapterIsSkipped()
{
    QTemporaryDir dir;
    SensorProcess sensor(dir.path());
    QVERIFY2(sensor.start({"--echo", "--baud", "9600", "--lux", "500"}), qPrintable(sensor.error()));
    const QStringList line{"--port", sensor.linkPath(), "--baud", "9600", "--timeout", "300"};
    const struct
    {
        QStringList arguments;
        QString out;
    } commands[] = {
        {{"read"}, "500"},
        {{"get", "scale"}, "1.0000"},
        {{"set", "scale", "1.5"}, "1.5000"},
        {{"address"}, "1"},
        {{"set-address", "1", "7"}, "address 1 changed to 7; station 7 answers with \\d+ lx"},
        {{"set-address", "7", "1"}, "address 7 changed to 1; station 1 answers with \\d+ lx"},
    };
    for (const auto &c : commands) {
        const CliRun r = runCli(line + c.arguments);
        QVERIFY2(r.exitCode == 0, qPrintable(c.arguments.join(' ') + ": " + QString::fromUtf8(r.err)));
        QVERIFY2(QRegularExpression(QStringLiteral("^%1\n$").arg(c.out)).match(QString::fromUtf8(r.out)).hasMatch(), r.out.constData());
    }
    const QString stats = dir.filePath("stats.json");
    const CliRun watch = runCli(line + QStringList{"--stats-json", stats, "watch", "--interval", "0", "--count", "5"});
    QCOMPARE(watch.exitCode, 0);
    QCOMPARE(watch.outLines().size(), 5);
    QCOMPARE(healthOf(stats).at(1).value("echoes").toInt(), 5);
    const CliRun scan = runCli(line + QStringList{"--stats-json", stats, "scan", "--to", "3"});
    QCOMPARE(scan.findings().size(), 1);
    QVERIFY2(scan.findings().at(0).startsWith("1 9600 "), scan.out.constData());
    QCOMPARE(healthOf(stats).at(2).value("echoes").toInt(), 1);
    // Without the skip, the echo is what the master reads first: no read reply.
    const CliRun off = runCli(line + QStringList{"--local-echo", "off", "read"});
    QCOMPARE(off.exitCode, 5);
}

// 14400, one of the window's rates, set with BOTHER: heard by sensors that speak it, and not
// by the same sensors at 9600.
void TestCliTiming::sensorsSpeak14400()
{
    QTemporaryDir dir;
    SensorProcess sensor(dir.path());
    QVERIFY2(sensor.start({"--line-baud", "14400", "--lux", "500"}), qPrintable(sensor.error()));
    const CliRun at14400 = runCli({"--port", sensor.linkPath(), "--baud", "14400", "read"});
    QCOMPARE(at14400.exitCode, 0);
    QCOMPARE(at14400.outLines(), QStringList{"500"});
    const CliRun at9600 = runCli({"--port", sensor.linkPath(), "--baud", "9600", "--timeout", "100", "--retries", "0", "read"});
    QCOMPARE(at9600.exitCode, 4);
    const CliRun scan = runCli({"--port", sensor.linkPath(), "scan", "--bauds", "all", "--to", "2"});
    QVERIFY2(scan.findings().contains("1 14400 500"), scan.out.constData());
}

// A watch of a station with a twin says what scan says of it, and its closing line keeps the
// queries asked apart from the requests the health counts, retries among them.
void TestCliTiming::watchNamesATwinAndCountsAskedApart()
{
    QTemporaryDir dir;
    SensorProcess sensor(dir.path());
    QVERIFY2(sensor.start({"--stations", "7", "--twin", "7", "--baud", "19200"}), qPrintable(sensor.error()));
    const CliRun watch = runCli({"--port", sensor.linkPath(), "--baud", "19200", "--byte-timeout", "20", "watch", "--station", "7", "--count", "2",
                                 "--interval", "0"});
    QVERIFY2(watch.err.contains("malformed reply from station 7: CRC error; garbled: two sensors at this address"),
             watch.err.constData());
    QVERIFY2(watch.err.contains("watch: asked 2, answered 0, missed 2 (4 requests with the retries, the health's sent)"),
             watch.err.constData());
    QVERIFY2(QRegularExpression(QStringLiteral("\\n +7 +4 +0 ")).match(QString::fromUtf8(watch.err)).hasMatch(), watch.err.constData());
}

QTEST_GUILESS_MAIN(TestCliTiming)
#include "tst_cli_timing.moc"
