// kv4730-cli on the virtual bus with the faults of a real line: what it reports against what
// the bus did. Nothing is reported as a reading that was not one, the health counts equal the
// faults the bus counted (its summary when it ends), and no fault holds a run up. Scans keep
// to small ranges or high rates, so that each case takes a fraction of a second, and give the
// sensors a turnaround of 20 ms: a loaded test machine wakes the virtual bus late, and these
// tests are about what a scan finds, not how fast (the benchmark times the default).

#include "cli_process.h"
#include "support/sensor_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#include <modbus.h>

namespace {

// One row of the bus's summary: "station 5: requests 12, replies 11, exceptions 0, ...".
using Counts = std::map<QString, int>;

std::map<int, Counts> busSummary(const QByteArray &log)
{
    std::map<int, Counts> rows;
    static const QRegularExpression row(QStringLiteral("station (\\d+)(?: \\(now \\d+\\))?: (requests .*)$"),
                                        QRegularExpression::MultilineOption);
    static const QRegularExpression field(QStringLiteral("([a-z ]+) (\\d+)"));
    for (auto m = row.globalMatch(QString::fromUtf8(log)); m.hasNext();) {
        const QRegularExpressionMatch line = m.next();
        Counts &counts = rows[line.captured(1).toInt()];
        for (const QString &part : line.captured(2).split(QStringLiteral(", "))) {
            const QRegularExpressionMatch f = field.match(part);
            if (f.hasMatch())
                counts[f.captured(1).trimmed()] = f.captured(2).toInt();
        }
    }
    return rows;
}


int count(const QJsonObject &row, const char *name)
{
    return row.value(QLatin1String(name)).toInt();
}

// The virtual bus in the test's directory, its line held open (see keepLineOpen), stopped
// (and so summed up) by end().
struct Bus
{
    QTemporaryDir dir;
    SensorProcess sensor{dir.path()};
    QString stats = dir.filePath("stats.json");

    bool start(const QStringList &arguments)
    {
        return sensor.start(arguments) && sensor.keepLineOpen();
    }
    QStringList line(int baud) const
    {
        return {"--port", sensor.linkPath(), "--baud", QString::number(baud), "--stats-json", stats};
    }
    std::map<int, Counts> end()
    {
        sensor.stop();
        return busSummary(sensor.log());
    }
};

} // namespace

class TestCliBus : public QObject
{
    Q_OBJECT

private slots:
    void scanFindsEveryStationThroughBursts();
    void noiseIsNeverAReading();
    void twinIsGarbledAndNotMoved();
    void silentStationKeepsOutOfTheWay();
    void lateRepliesAreDropped();
    void wrongRateFindsNothingElsewhere();
    void peersReadTheSame();
};

// A USB adapter's latency timer delays every first byte by up to 16 ms and cuts replies into
// bursts: with the allowance given, the scan waits for it, and misses no one.
void TestCliBus::scanFindsEveryStationThroughBursts()
{
    Bus bus;
    QVERIFY2(bus.start({"--stations", "2,5,9", "--lux", "500", "--baud", "115200", "--pieces", "16"}), qPrintable(bus.sensor.error()));
    const CliRun scan = runCli(bus.line(115200) + QStringList{"--adapter-latency", "16", "--turnaround", "20", "scan", "--to", "12"});
    QCOMPARE(scan.exitCode, 0);
    QCOMPARE(scan.findings(), QStringList({"2 115200 500", "5 115200 500", "9 115200 500"}));
    const auto health = healthOf(bus.stats);
    const auto did = bus.end();
    for (const int station : {2, 5, 9}) {
        QCOMPARE(count(health.at(station), "answered"), did.at(station).at("replies"));
        QCOMPARE(did.at(station).at("pieces"), 1);
    }
    QCOMPARE(int(health.size()), 12);
}

// One bit flipped in a fifth of the replies: each is caught (CRC or shape), tried again, and
// counted; every reading printed is the sensor's own 500 lx.
void TestCliBus::noiseIsNeverAReading()
{
    Bus bus;
    QVERIFY2(bus.start({"--stations", "1,2", "--lux", "500", "--noise", "0.2", "--seed", "11"}), qPrintable(bus.sensor.error()));
    const CliRun watch = runCli(bus.line(9600) + QStringList{"--byte-timeout", "20", "--timeout", "100", "watch",
                                                             "--station", "1,2", "--interval", "0", "--count", "60", "--csv"});
    QVERIFY(watch.finished);
    QCOMPARE(watch.exitCode, 0);
    const QStringList rows = watch.outLines().mid(1);
    QCOMPARE(rows.size(), 120);
    for (const QString &row : rows)
        QVERIFY2(row.endsWith(QLatin1String(",500")) || row.endsWith(u','), qPrintable(row));
    const auto health = healthOf(bus.stats);
    const auto did = bus.end();
    int noisy = 0;
    for (const int station : {1, 2}) {
        const QJsonObject &h = health.at(station);
        const Counts &d = did.at(station);
        noisy += d.at("noise");
        QCOMPARE(count(h, "crc_errors") + count(h, "malformed"), d.at("noise"));
        QCOMPARE(count(h, "answered"), d.at("replies") - d.at("noise"));
        QCOMPARE(count(h, "sent"), d.at("requests"));
    }
    QVERIFY2(noisy > 10, "the noise hit too few replies to tell");
}

// Two sensors at one address answer together: the scan lists the address as garbled and says
// why, address warns, and set-address moves neither.
void TestCliBus::twinIsGarbledAndNotMoved()
{
    Bus bus;
    // The sensors answer at once after the silence, so that the address read's replies collide.
    QVERIFY2(bus.start({"--stations", "3,7", "--twin", "7", "--lux", "500", "--baud", "115200", "--turnaround", "0"}),
             qPrintable(bus.sensor.error()));
    const CliRun scan = runCli(bus.line(115200) + QStringList{"--turnaround", "20", "scan", "--to", "8"});
    QCOMPARE(scan.exitCode, 0);
    QCOMPARE(scan.findings(), QStringList({"3 115200 500", "7 115200 garbled"}));
    QVERIFY2(scan.err.contains("station 7 at 115200 baud gave bytes but no valid reply") && scan.err.contains("two sensors at address 7"),
             scan.err.constData());
    const auto health = healthOf(bus.stats);
    QCOMPARE(count(health.at(7), "crc_errors") + count(health.at(7), "malformed"), 1);
    QCOMPARE(count(health.at(7), "answered"), 0);

    const QStringList line{"--port", bus.sensor.linkPath(), "--baud", "115200", "--timeout", "100", "--retries", "0"};
    const CliRun move = runCli(line + QStringList{"set-address", "7", "9"});
    QCOMPARE(move.exitCode, 7);
    QVERIFY2(move.err.contains("set-address refused: station 7 gives garbled bytes"), move.err.constData());
    const CliRun onto = runCli(line + QStringList{"set-address", "3", "7"});
    QCOMPARE(onto.exitCode, 7);
    const CliRun address = runCli(line + QStringList{"address"});
    QVERIFY2(address.err.contains("the reply to the address read was garbled"), address.err.constData());
    QVERIFY(address.out.isEmpty());
    const auto did = bus.end();
    // No write reached the bus: both sensors still at their addresses.
    QVERIFY(!bus.sensor.log().contains("(now "));
    QCOMPARE(did.at(7).at("collided"), did.at(7).at("replies"));
}

// A silent station costs its own time-out, three rounds, then every tenth: the other's rounds
// keep their interval, and -v says when it was put back.
void TestCliBus::silentStationKeepsOutOfTheWay()
{
    Bus bus;
    QVERIFY2(bus.start({"--stations", "1,4", "--silent", "4", "--lux", "500", "--baud", "115200"}), qPrintable(bus.sensor.error()));
    const CliRun watch = runCli(bus.line(115200) + QStringList{"-v", "--timeout", "40", "--retries", "0", "watch", "--station", "1,4",
                                                               "--interval", "100", "--count", "15", "--csv"});
    QCOMPARE(watch.exitCode, 0);
    QStringList ones, fours;
    for (const QString &row : watch.outLines().mid(1))
        (row.split(u',').at(1) == QLatin1String("1") ? ones : fours) << row;
    QCOMPARE(ones.size(), 15);
    // Asked in rounds 1, 2, 3, then 13.
    QCOMPARE(fours.size(), 4);
    for (const QString &row : fours)
        QVERIFY(row.endsWith(u','));
    QVERIFY2(watch.err.contains("station 4 missed 3 rounds in a row: asked only every 10th round"), watch.err.constData());
    // Station 1's readings keep the interval, a time-out late at the most.
    qint64 previous = -1;
    for (const QString &row : ones) {
        const qint64 t = QDateTime::fromString(row.split(u',').at(0), Qt::ISODateWithMs).toMSecsSinceEpoch();
        if (previous >= 0)
            QVERIFY2(t - previous <= 100 + 40 + 20, qPrintable(QStringLiteral("%1 ms between readings").arg(t - previous)));
        previous = t;
    }
    const auto health = healthOf(bus.stats);
    const auto did = bus.end();
    QCOMPARE(count(health.at(4), "no_reply"), did.at(4).at("silent"));
    QCOMPARE(count(health.at(4), "sent"), 4);
    QCOMPARE(count(health.at(1), "answered"), 15);
}

// A reply that comes after its request was given up is not the next station's reply: it is
// dropped and counted as late bytes of its station, every one of them, and the next station's
// reply is awaited past it. (The bus holds the line for the frames behind a late one, so the
// next station's reply comes after it.)
void TestCliBus::lateRepliesAreDropped()
{
    Bus bus;
    QVERIFY2(bus.start({"--stations", "2,6", "--late", "6:80", "--lux", "500", "--baud", "115200"}), qPrintable(bus.sensor.error()));
    const CliRun watch = runCli(bus.line(115200) + QStringList{"--timeout", "60", "--byte-timeout", "200", "--retries", "0",
                                                               "watch", "--station", "6,2", "--interval", "150", "--count", "6", "--csv"});
    QCOMPARE(watch.exitCode, 0);
    for (const QString &row : watch.outLines().mid(1)) {
        const QStringList f = row.split(u',');
        QCOMPARE(f.at(2), f.at(1) == QLatin1String("2") ? QStringLiteral("500") : QString());
    }
    const auto health = healthOf(bus.stats);
    const auto did = bus.end();
    // Rounds 1 to 3; then it waits for the tenth.
    QCOMPARE(did.at(6).at("late"), 3);
    QCOMPARE(count(health.at(6), "no_reply"), 3);
    QCOMPARE(count(health.at(6), "sent"), 3);
    QCOMPARE(count(health.at(6), "dropped_late_bytes"), 7 * did.at(6).at("late"));
    QCOMPARE(count(health.at(2), "answered"), 6);
    QCOMPARE(count(health.at(2), "malformed") + count(health.at(2), "dropped_late_bytes"), 0);
}

// Sensors that speak 19200 are found at 19200 and nowhere else: at another rate they hear
// noise, and what they send back is never a reading.
void TestCliBus::wrongRateFindsNothingElsewhere()
{
    Bus bus;
    QVERIFY2(bus.start({"--stations", "2", "--lux", "500", "--baud", "19200", "--line-baud", "19200"}), qPrintable(bus.sensor.error()));
    const CliRun scan = runCli(bus.line(9600) + QStringList{"--turnaround", "20", "scan", "--to", "3", "--bauds", "9600,14400,19200"});
    QVERIFY(scan.finished);
    QCOMPARE(scan.exitCode, 0);
    QStringList findings;
    for (const QString &row : scan.findings()) {
        if (!row.endsWith(QLatin1String(" garbled")))
            findings << row;
    }
    QCOMPARE(findings, QStringList{"2 19200 500"});
    const auto did = bus.end();
    QVERIFY(did.at(2).at("wrong rate") > 0);
}

// mbpoll and libmodbus, Modbus masters of their own, read the stations of the bus as
// kv4730-cli does.
void TestCliBus::peersReadTheSame()
{
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (mbpoll.isEmpty())
        QSKIP("mbpoll is not installed (test.sh installs it)");
    Bus bus;
    QVERIFY2(bus.start({"--stations", "1,5,12", "--lux", "321"}), qPrintable(bus.sensor.error()));
    modbus_t *client = modbus_new_rtu(QFile::encodeName(bus.sensor.linkPath()).constData(), 9600, 'N', 8, 1);
    QVERIFY(client && modbus_connect(client) == 0);
    std::map<int, int> libmodbusRead;
    for (const int station : {1, 5, 12}) {
        std::uint16_t value = 0;
        modbus_set_slave(client, station);
        QCOMPARE(modbus_read_registers(client, 0, 1, &value), 1);
        libmodbusRead[station] = value;
    }
    modbus_close(client);
    modbus_free(client);
    QProcess peer;
    peer.start(mbpoll, {"-m", "rtu", "-a", "1,5,12", "-b", "9600", "-P", "none", "-t", "4", "-r", "1", "-c", "1", "-1", "-q",
                        bus.sensor.linkPath()});
    QVERIFY(peer.waitForFinished(10000));
    QCOMPARE(peer.exitCode(), 0);
    const QString theirs = QString::fromUtf8(peer.readAllStandardOutput());
    const CliRun ours = runCli(bus.line(9600) + QStringList{"watch", "--station", "1,5,12", "--count", "1", "--interval", "0", "--csv"});
    QCOMPARE(ours.exitCode, 0);
    for (const QString &row : ours.outLines().mid(1)) {
        const QStringList f = row.split(u',');
        QVERIFY2(theirs.contains(QStringLiteral("Polling slave %1...\n[1]: \t%2").arg(f.at(1), f.at(2))), qPrintable(theirs));
        QCOMPARE(f.at(2).toInt(), libmodbusRead.at(f.at(1).toInt()));
    }
    QCOMPARE(ours.outLines().size(), 4);
}

QTEST_GUILESS_MAIN(TestCliBus)
#include "tst_cli_bus.moc"
