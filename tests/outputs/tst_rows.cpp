// The JSON and line-protocol rows parsed by real parsers (Python's json; the line protocol by
// its grammar) on every row, missed readings and awkward error texts included.

#include "outputs/influx_row.h"
#include "outputs/json_row.h"
#include "outputs/reading.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

Reading reading(int station, std::optional<std::uint16_t> lux, const QString &error = {})
{
    Reading r;
    r.msSinceEpoch = 1735637418123;
    r.time = QStringLiteral("2024-12-31T17:30:18.123+08:00");
    r.station = station;
    r.lux = lux;
    r.error = error;
    return r;
}

// check_rows.py's verdict on the rows: empty when every row parsed.
QString rowProblems(const char *format, const QByteArray &rows)
{
    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start(QStringLiteral("python3"), {QStringLiteral(KV4730_CHECK_ROWS), QString::fromLatin1(format)});
    checker.write(rows);
    checker.closeWriteChannel();
    if (!checker.waitForFinished(20000))
        return QStringLiteral("the checker did not finish");
    const QString said = QString::fromUtf8(checker.readAll());
    return checker.exitStatus() == QProcess::NormalExit && checker.exitCode() == 0 ? QString() : said;
}

} // namespace

class TestRows : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void everyRowParses();
};

void TestRows::rows_data()
{
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("influx");
    QTest::newRow("answered") << reading(1, 515)
                              << QByteArray(R"row({"time":"2024-12-31T17:30:18.123+08:00","station":1,"lux":515})row")
                              << QByteArray("kv4730,station=1 lux=515i 1735637418123000000");
    QTest::newRow("dark and the top register") << reading(247, 0) << QByteArray(R"row({"time":"2024-12-31T17:30:18.123+08:00","station":247,"lux":0})row")
                                               << QByteArray("kv4730,station=247 lux=0i 1735637418123000000");
    QTest::newRow("missed") << reading(12, std::nullopt, QStringLiteral("no reply from station 12 within 1000 ms (2 tries)"))
                            << QByteArray(R"row({"time":"2024-12-31T17:30:18.123+08:00","station":12,"lux":null,"error":"no reply from station 12 within 1000 ms (2 tries)"})row")
                            << QByteArray();
}

void TestRows::rows()
{
    QFETCH(Reading, reading);
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, influx);
    QCOMPARE(jsonRow(reading), json);
    QCOMPARE(influxRow(reading).value_or(QByteArray()), influx);
}

void TestRows::everyRowParses()
{
    // Error texts carry what a line sent: quotes, backslashes, control bytes, any text.
    const QList<Reading> readings{
        reading(1, 515),
        reading(2, 65535),
        reading(3, std::nullopt, QStringLiteral("malformed reply: \"01 03\" \\ cut")),
        reading(4, std::nullopt, QStringLiteral("line\nbreak\tand \x01 control")),
        reading(5, std::nullopt, QStringLiteral("无应答 — no reply")),
        reading(6, 0),
    };
    QByteArray json, influx;
    int points = 0;
    for (const Reading &r : readings) {
        json += jsonRow(r) + '\n';
        if (const std::optional<QByteArray> point = influxRow(r)) {
            influx += *point + '\n';
            ++points;
        }
        const QJsonObject parsed = QJsonDocument::fromJson(jsonRow(r)).object();
        QCOMPARE(parsed.value(QStringLiteral("error")).toString(), r.error);
    }
    QCOMPARE(points, 3);
    QString problems = rowProblems("json", json);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    problems = rowProblems("influx", influx);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // The checkers find what is wrong: a row cut short, a float where the field is an integer.
    QVERIFY(!rowProblems("json", jsonRow(readings[2]).chopped(2) + '\n').isEmpty());
    QVERIFY(!rowProblems("influx", "kv4730,station=1 lux=515 1735637418123000000\n").isEmpty());
}

QTEST_GUILESS_MAIN(TestRows)
#include "tst_rows.moc"
