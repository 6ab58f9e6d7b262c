// kv4730-cli on a line that hands replies over in bursts, as a USB adapter does at the ticks of
// its latency timer: the virtual sensor cuts every reply into pieces some milliseconds apart,
// and every reading must still come through whole, without a retry.

#include "cli_process.h"
#include "support/sensor_process.h"

#include <QTemporaryDir>
#include <QTest>

class TestCliBursts : public QObject
{
    Q_OBJECT

private slots:
    void repliesInPieces_data();
    void repliesInPieces();
};

void TestCliBursts::repliesInPieces_data()
{
    QTest::addColumn<QStringList>("cut");
    QTest::addColumn<int>("gapMs");

    // Named by the 7-byte reply to the lux query as it is cut; the 53-byte reply of 24
    // registers is cut at the same places (by default, after byte 3 and in the middle).
    const QList<std::pair<const char *, QStringList>> cuts{
        {"01 | 03 02 01 F4 B8 53", {"--split-after", "1"}},
        {"01 03 | 02 01 | F4 B8 53", {"--split-after", "2,4"}},
        {"01 03 02 | 01 F4 B8 53 (53 bytes: also in the middle)", {}},
    };
    for (const int gapMs : {5, 16, 40}) {
        for (const auto &[name, cut] : cuts)
            QTest::addRow("%s, %d ms", name, gapMs) << cut << gapMs;
    }
}

void TestCliBursts::repliesInPieces()
{
    QFETCH(QStringList, cut);
    QFETCH(int, gapMs);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SensorProcess sensor(dir.path());
    QVERIFY2(sensor.start(QStringList{"--lux", "500", "--seed", "1", "--pieces", QString::number(gapMs)} + cut),
             qPrintable(sensor.error()));
    // A retry is allowed, as by default; none may be needed.
    const QStringList line{"--port", sensor.linkPath(), "--baud", "9600", "--retries", "1"};

    const CliRun read = runCli(line + QStringList{"read"});
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.outLines(), QStringList{"500"});

    const CliRun all = runCli(line + QStringList{"read", "--registers", "24"});
    QCOMPARE(all.exitCode, 0);
    QCOMPARE(all.outLines().size(), 24);
    QCOMPARE(all.outLines().first(), QStringLiteral("0 500"));

    const CliRun watch = runCli(line + QStringList{"watch", "--count", "5", "--interval", "50", "--csv"});
    QCOMPARE(watch.exitCode, 0);
    const QStringList rows = watch.outLines();
    QCOMPARE(rows.size(), 6);
    for (const QString &row : rows.mid(1))
        QVERIFY2(row.endsWith(QStringLiteral(",1,500")), qPrintable(row));
    QVERIFY2(watch.err.contains("asked 5, answered 5, missed 0"), watch.err.constData());

    // One request per reading, each answered in pieces: nothing was asked twice.
    QTRY_COMPARE(int(sensor.log().count(" RX ")), 7);
    QCOMPARE(int(sensor.log().count("(in pieces: ")), 7);
}

QTEST_GUILESS_MAIN(TestCliBursts)
#include "tst_cli_bursts.moc"
