// The bus health as the operator reads it (the table) and as a script reads it (the JSON), and
// the --stats-json file: written whole, refused up front where it cannot be written.

#include "cli/health_report.h"
#include "support/file_bytes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The expected figures in the table and JSON tests come from here: station 1 has three attempts,
// two of them answered, and station 12 has one without a reply.
BusHealth sample()
{
    BusHealth health;
    // Reply times go in as nanoseconds: 8'300'000 is shown as 8.3 ms.
    health.record(1, AttemptOutcome::Answer, 8'300'000);
    health.record(1, AttemptOutcome::Answer, 8'100'000);
    health.record(1, AttemptOutcome::CrcError);
    health.record(12, AttemptOutcome::NoReply);
    // Adds to the dropped bytes alone: station 12 still counts one request sent.
    health.dropped(12, 7);
    return health;
}

} // namespace

class TestHealthReport : public QObject
{
    Q_OBJECT

private slots:
    void tableHasARowPerStation()
    {
        const QStringList lines = healthTable(sample(), std::nullopt);
        // The heading, a row each for stations 1 and 12, and the line errors.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(0).startsWith(QLatin1String("station")));
        // The row begins with station, sent, answered, no reply and CRC errors. With replies of
        // 8.1 and 8.3 ms, each of the four times is a measured one, not a mean of 8.2.
        // simplified() folds the padding, so column widths are not held here.
        QCOMPARE(lines.at(1).simplified(), QStringLiteral("1 3 2 0 1 0 0 0 0 - 8.1 / 8.1 / 8.3 / 8.3"));
        QCOMPARE(lines.at(2).simplified(), QStringLiteral("12 1 0 1 0 0 0 7 0 - -"));
        QCOMPARE(lines.at(3), QStringLiteral("line errors: not counted by this line's driver"));
        const QStringList counted = healthTable(sample(), LineErrorCounts{2, 0, 1, 0});
        QCOMPARE(counted.last(), QStringLiteral("line errors: framing 2, parity 0, overrun 1, break 0"));
        // Station 12 gave bytes, late ones: it keeps its row among silent stations.
        BusHealth scan = sample();
        // Ten stations with one unanswered request each fold into a single line, so the table has
        // the heading, 1, 12, that line and the line errors: 5 in all.
        for (int station = 100; station < 110; ++station)
            scan.record(station, AttemptOutcome::NoReply);
        const QStringList scanned = healthTable(scan, std::nullopt, true);
        QCOMPARE(scanned.size(), 5);
        QCOMPARE(scanned.at(3), QStringLiteral("10 other stations: no reply to any of 10 requests"));
    }

    void jsonHoldsTheSameCounts()
    {
        const QJsonObject root = QJsonDocument::fromJson(healthJson(sample(), LineErrorCounts{2, 0, 1, 0})).object();
        const QJsonArray stations = root.value("stations").toArray();
        QCOMPARE(stations.size(), 2);
        const QJsonObject one = stations.at(0).toObject();
        QCOMPARE(one.value("station").toInt(), 1);
        QCOMPARE(one.value("sent").toInt(), 3);
        QCOMPARE(one.value("answered").toInt(), 2);
        QCOMPARE(one.value("crc_errors").toInt(), 1);
        QCOMPARE(one.value("reply_ms").toObject().value("max").toDouble(), 8.3);
        const QJsonObject twelve = stations.at(1).toObject();
        QCOMPARE(twelve.value("no_reply").toInt(), 1);
        QCOMPARE(twelve.value("dropped_late_bytes").toInt(), 7);
        // A missing key would read as Undefined, for which isNull() is false, so the key must be
        // there and hold null.
        QVERIFY(twelve.value("reply_ms").isNull());
        QCOMPARE(root.value("line_errors").toObject().value("framing").toInt(), 2);
        QVERIFY(QJsonDocument::fromJson(healthJson(sample(), std::nullopt)).object().value("line_errors").isNull());
    }

    void statsFileIsReplacedWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("stats.json");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Longer than the 3 bytes written later: an overwrite that did not cut the file would
        // leave 4093 bytes of x behind.
        old.write(QByteArray(4096, 'x'));
        old.close();
        StatsFile file(path);
        QString error;
        QVERIFY2(file.open(&error), qPrintable(error));
        // Until the run ends, the old file stands.
        QCOMPARE(fileBytes(path).size(), 4096);
        QVERIFY(file.write("{}\n", &error));
        QCOMPARE(fileBytes(path), QByteArray("{}\n"));
    }

    void statsFileToADevice()
    {
        StatsFile file("/dev/null");
        QString error;
        QVERIFY2(file.open(&error), qPrintable(error));
        QVERIFY(file.write("{}\n", &error));
        // Written in place: a device is never replaced by a file of the same name.
        QVERIFY(!QFileInfo("/dev/null").isFile());
    }

    void statsFileToAFifo()
    {
        // A reader that is there when the watch starts gets the JSON at the end.
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("stats.fifo"));
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        // O_NONBLOCK lets this open return with no writer yet; a blocking one would wait for the
        // StatsFile that this same thread opens only afterwards.
        const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        StatsFile file(QFile::decodeName(path));
        QString error;
        QVERIFY2(file.open(&error), qPrintable(error));
        QVERIFY(file.write("{}\n", &error));
        // Zeroed and longer than the 3 bytes expected, so a NUL ends the text when QByteArray
        // takes it as a string.
        char got[8] = {};
        // The reader does not wait, so the bytes must be in the FIFO by the time write() returns.
        QCOMPARE(::read(reader, got, sizeof got), 3);
        QCOMPARE(QByteArray(got), QByteArray("{}\n"));
        ::close(reader);
    }

    void statsFileRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a directory") << "." << "is a directory";
        QTest::newRow("no such directory") << "missing/stats.json" << "cannot write --stats-json";
        // Refused at once: the watch does not wait for a reader before its first query.
        QTest::newRow("a FIFO without a reader") << "stats.fifo" << "no program has the FIFO open for reading";
    }
    void statsFileRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Only the FIFO has to be made: "." is the temporary directory itself, and "missing" must
        // not exist.
        if (name.endsWith(QLatin1String(".fifo")))
            QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600) == 0);
        StatsFile file(dir.filePath(name));
        QString error;
        QVERIFY(!file.open(&error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
};

// Runs under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestHealthReport)
#include "tst_health_report.moc"
