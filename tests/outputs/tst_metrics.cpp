// The metrics endpoint scraped over HTTP as Prometheus scrapes it, the scrape checked by
// promtool: the values equal to the readings handed over, a silent station as kv4730_up 0
// without a lux, and a lux that goes when its station stops answering.

#include "outputs/metrics_endpoint.h"
#include "outputs/reading.h"
#include "support/local_server.h"
#include "support/promtool_check.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

Reading reading(int station, std::optional<std::uint16_t> lux)
{
    Reading r;
    r.station = station;
    r.lux = lux;
    if (!lux)
        r.error = QStringLiteral("no reply");
    return r;
}

// The value of the one sample with this name and these labels as written, or none.
std::optional<double> sample(const QByteArray &scrape, const QString &nameAndLabels)
{
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(nameAndLabels) + QStringLiteral(" (\\S+)$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(scrape));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toDouble();
}

} // namespace

class TestMetrics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scrapeShowsTheStations();
    void portInUseIsRefused();
};

void TestMetrics::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty())
        QFAIL("promtool is not installed (test.sh installs Debian's prometheus for it)");
}

void TestMetrics::scrapeShowsTheStations()
{
    QString error;
    const std::unique_ptr<MetricsEndpoint> endpoint = MetricsEndpoint::open({QStringLiteral("127.0.0.1"), 0}, &error);
    QVERIFY2(endpoint, qPrintable(error));
    QVERIFY(endpoint->port() > 0);

    endpoint->reading(reading(1, 515));
    endpoint->health({1, 1, 1, 0, 0, 0, 0, 0, {0.012}});
    endpoint->reading(reading(1, 517));
    endpoint->health({1, 3, 2, 1, 0, 0, 0, 0, {0.030}});
    endpoint->reading(reading(12, std::nullopt));
    endpoint->health({12, 2, 0, 1, 1, 0, 0, 4, {}});

    QByteArray scrape = httpGet(endpoint->port(), QStringLiteral("/metrics"), &error);
    QVERIFY2(!scrape.isEmpty(), qPrintable(error));
    QVERIFY2(promtoolProblems(scrape).isEmpty(), qPrintable(promtoolProblems(scrape) + QString::fromUtf8(scrape)));

    QCOMPARE(sample(scrape, QStringLiteral("kv4730_illuminance_lux{station=\"1\"}")), 517.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_up{station=\"1\"}")), 1.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_up{station=\"12\"}")), 0.0);
    QVERIFY2(!scrape.contains("kv4730_illuminance_lux{station=\"12\"}"), "a silent station has no lux");
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_requests_total{station=\"12\"}")), 2.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_exchanges_total{outcome=\"no_reply\",station=\"12\"}")), 1.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_exchanges_total{outcome=\"crc_error\",station=\"12\"}")), 1.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_exchanges_total{outcome=\"answered\",station=\"1\"}")), 2.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_dropped_bytes_total{station=\"12\"}")), 4.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_reply_time_seconds_count{station=\"1\"}")), 2.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_reply_time_seconds_sum{station=\"1\"}")), 0.042);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_reply_time_seconds_bucket{station=\"1\",le=\"0.02\"}")), 1.0);

    // Station 1 stops answering: its lux goes, rather than staying at the last value.
    endpoint->reading(reading(1, std::nullopt));
    scrape = httpGet(endpoint->port(), QStringLiteral("/metrics"), &error);
    QVERIFY2(!scrape.contains("kv4730_illuminance_lux{station=\"1\"}"), scrape.constData());
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_up{station=\"1\"}")), 0.0);
    QVERIFY2(promtoolProblems(scrape).isEmpty(), qPrintable(promtoolProblems(scrape)));
}

void TestMetrics::portInUseIsRefused()
{
    QString error;
    const std::unique_ptr<MetricsEndpoint> first = MetricsEndpoint::open({QStringLiteral("127.0.0.1"), 0}, &error);
    QVERIFY2(first, qPrintable(error));
    const std::unique_ptr<MetricsEndpoint> second = MetricsEndpoint::open({QStringLiteral("127.0.0.1"), first->port()}, &error);
    QVERIFY(!second);
    QVERIFY2(error.contains(QStringLiteral("cannot listen")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestMetrics)
#include "tst_metrics.moc"
