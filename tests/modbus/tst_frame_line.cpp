// The frame line every frame log writes, and its local time with the offset in force: under
// fixed zones, zones of half and three-quarter hours, both sides of a change to daylight-saving
// time and of a new year that comes sooner or later than in UTC.

#include "modbus/frame_line.h"
#include "modbus/local_time.h"

#include <QByteArray>
#include <QDateTime>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return {raw.begin(), raw.end()};
}

qint64 utcMs(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// The process's time zone for the life of one test row.
class ZoneScope
{
public:
    explicit ZoneScope(const QByteArray &tz) : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

} // namespace

class TestFrameLine : public QObject
{
    Q_OBJECT

private slots:
    void frameLine_data();
    void frameLine();
    void logLine();
    void localTime_data();
    void localTime();
};

void TestFrameLine::frameLine_data()
{
    QTest::addColumn<QByteArray>("direction");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("line"); // after the time and its blank
    QTest::newRow("TX 01 03 00 00 00 01 84 0A") << QByteArray("TX") << QByteArray("010300000001840A") << QString()
                                                << "TX 01 03 00 00 00 01 84 0A";
    QTest::newRow("RX 02 03  (reply from station 2, not 1)") << QByteArray("RX") << QByteArray("0203")
                                                             << "reply from station 2, not 1"
                                                             << "RX 02 03  (reply from station 2, not 1)";
    QTest::newRow("DROP 00 0A FF") << QByteArray("DROP") << QByteArray("000AFF") << QString() << "DROP 00 0A FF";
    QTest::newRow("RX, no bytes") << QByteArray("RX") << QByteArray() << QString() << "RX";
    QTest::newRow("RX 01  (值), UTF-8 note") << QByteArray("RX") << QByteArray("01") << QStringLiteral(u"值")
                                            << QStringLiteral(u"RX 01  (值)");
}

void TestFrameLine::frameLine()
{
    QFETCH(QByteArray, direction);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);
    QFETCH(QString, line);
    const qint64 at = utcMs(QStringLiteral("2026-12-31T01:30:18.123Z"));
    const std::vector<std::uint8_t> raw = bytesOf(bytes);
    const std::string written = ::frameLine(at, direction.toStdString(), raw, note.toStdString());
    QCOMPARE(QString::fromStdString(written), QString::fromStdString(localIsoTime(at)) + u' ' + line);
}

void TestFrameLine::logLine()
{
    const qint64 at = utcMs(QStringLiteral("2026-12-31T01:30:18.123Z"));
    QCOMPARE(QString::fromStdString(::logLine(at, "EVENT 5 line lost")),
             QString::fromStdString(localIsoTime(at)) + QStringLiteral(" EVENT 5 line lost"));
}

// Zones as POSIX TZ strings, which the C library reads without a zone database.
void TestFrameLine::localTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("utc");
    QTest::addColumn<QString>("local");
    QTest::newRow("UTC: +00:00, not Z") << QByteArray("UTC0") << "2026-12-31T09:30:18.007Z"
                                        << "2026-12-31T09:30:18.007+00:00";
    QTest::newRow("China: +08:00") << QByteArray("CST-8") << "2026-12-31T01:30:18.123Z"
                                   << "2026-12-31T09:30:18.123+08:00";
    QTest::newRow("China: the new year 8 hours early") << QByteArray("CST-8") << "2026-12-31T20:00:00.000Z"
                                                       << "2027-01-01T04:00:00.000+08:00";
    QTest::newRow("New York: the old year 5 hours on") << QByteArray("EST5EDT,M3.2.0,M11.1.0")
                                                       << "2027-01-01T02:00:00.999Z"
                                                       << "2026-12-31T21:00:00.999-05:00";
    QTest::newRow("New York: the last ms of standard time") << QByteArray("EST5EDT,M3.2.0,M11.1.0")
                                                            << "2026-03-08T06:59:59.999Z"
                                                            << "2026-03-08T01:59:59.999-05:00";
    QTest::newRow("New York: the first ms of summer time") << QByteArray("EST5EDT,M3.2.0,M11.1.0")
                                                           << "2026-03-08T07:00:00.000Z"
                                                           << "2026-03-08T03:00:00.000-04:00";
    // The hour the clock is set back comes twice; the offset tells the two apart.
    QTest::newRow("New York: 01:30 in summer time") << QByteArray("EST5EDT,M3.2.0,M11.1.0")
                                                    << "2026-11-01T05:30:00.000Z"
                                                    << "2026-11-01T01:30:00.000-04:00";
    QTest::newRow("New York: 01:30 again in standard time") << QByteArray("EST5EDT,M3.2.0,M11.1.0")
                                                            << "2026-11-01T06:30:00.000Z"
                                                            << "2026-11-01T01:30:00.000-05:00";
    QTest::newRow("Nepal: +05:45") << QByteArray("NPT-5:45") << "2026-06-30T18:15:00.500Z"
                                   << "2026-07-01T00:00:00.500+05:45";
    QTest::newRow("Newfoundland: -02:30 in summer") << QByteArray("NST3:30NDT,M3.2.0,M11.1.0")
                                                    << "2026-07-01T12:00:00.000Z"
                                                    << "2026-07-01T09:30:00.000-02:30";
    QTest::newRow("Lord Howe: half an hour of summer time") << QByteArray("LHST-10:30LHDT-11,M10.1.0,M4.1.0")
                                                            << "2026-12-31T13:00:00.000Z"
                                                            << "2027-01-01T00:00:00.000+11:00";
    QTest::newRow("before 1970: -1 ms") << QByteArray("UTC0") << "1969-12-31T23:59:59.999Z"
                                        << "1969-12-31T23:59:59.999+00:00";
}

void TestFrameLine::localTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, utc);
    QFETCH(QString, local);
    const ZoneScope scope(zone);
    const qint64 at = utcMs(utc);
    QCOMPARE(QString::fromStdString(localIsoTime(at)), local);
    // Qt's reading of the same zone names the same instant.
    const QDateTime qt = QDateTime::fromMSecsSinceEpoch(at);
    QCOMPARE(qt.offsetFromUtc() / 60, QDateTime::fromString(local, Qt::ISODateWithMs).offsetFromUtc() / 60);
    QCOMPARE(QDateTime::fromString(local, Qt::ISODateWithMs).toMSecsSinceEpoch(), at);
}

QTEST_APPLESS_MAIN(TestFrameLine)
#include "tst_frame_line.moc"
