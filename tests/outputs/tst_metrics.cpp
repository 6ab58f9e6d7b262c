// The metrics endpoint scraped over HTTP as Prometheus scrapes it, the scrape checked by
// promtool: the values equal to the readings handed over, a silent station as kv4730_up 0
// without a lux, and a lux that goes when its station stops answering. A real Prometheus
// scrapes it: the 95th percentile it computes from the buckets, the time of the last reading,
// no lux for a station's 65535. Idle connections do not keep a scrape waiting; a port in use is
// refused with the address and the reason.

#include "outputs/metrics_endpoint.h"
#include "outputs/reading.h"
#include "support/local_server.h"
#include "support/promtool_check.h"

#include <QDateTime>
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
#include <QScopeGuard>
#include <QUrl>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Without a lux the reading counts as unanswered and carries an error. A test that needs a station
// which answers without a lux sets answered itself afterwards.
Reading reading(int station, std::optional<std::uint16_t> lux)
{
    Reading r;
    r.station = station;
    r.lux = lux;
    r.answered = lux.has_value();
    if (!lux)
        r.error = QStringLiteral("no reply");
    return r;
}

// The value of the one sample with this name and these labels as written, or none.
std::optional<double> sample(const QByteArray &scrape, const QString &nameAndLabels)
{
    // The labels contain braces and quotes, and braces have a meaning in a regular expression,
    // hence the escape. Multiline mode ties ^ and $ to single lines, so a longer metric name or a
    // comment line cannot match.
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(nameAndLabels) + QStringLiteral(" (\\S+)$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(scrape));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toDouble();
}

// Debian's Prometheus on a free port, scraping 127.0.0.1:target every second, its store in a
// directory of its own.
class PrometheusServer
{
public:
    // If the configuration cannot be written, no process is started. Queries then come back empty,
    // and the test fails when its wait runs out.
    explicit PrometheusServer(int target) : m_port(freeLocalPort())
    {
        QFile config(m_dir.filePath(QStringLiteral("prometheus.yml")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral("global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: kv4730\n"
                                    "    static_configs:\n      - targets: ['127.0.0.1:%1']\n").arg(target).toUtf8());
        config.close();
        // Merges the error stream into what log() reads, so a failed wait can show why the server
        // did not come up.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("prometheus"),
                        {QStringLiteral("--config.file=") + config.fileName(),
                         QStringLiteral("--storage.tsdb.path=") + m_dir.filePath(QStringLiteral("data")),
                         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_port)});
    }
    // Asks the server to stop and allows it ten seconds before killing it. The last wait collects
    // the killed process before the members go.
    ~PrometheusServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    // The result vector of an instant query, empty when it has none.
    QJsonArray query(const QString &promql)
    {
        QString error;
        const QByteArray body = httpGet(m_port, QStringLiteral("/api/v1/query?query=")
                                                    + QString::fromLatin1(QUrl::toPercentEncoding(promql)), &error);
        // Each step of this chain yields an empty value when its part is absent, so a refused
        // connection, a bad reply and a query without a match all end as an empty array.
        return QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
    }
    static double valueOf(const QJsonArray &result)
    {
        // Prometheus gives a sample as a pair of time and value, the value as a string, hence
        // index 1 and toString. The -1 for "no result" lies outside the values the tests expect.
        return result.isEmpty() ? -1 : result.first().toObject().value(QStringLiteral("value")).toArray().at(1).toString().toDouble();
    }
    int port() const { return m_port; }
    QByteArray log() { return m_process.readAll(); }

private:
    // Declared before the process, so it is destroyed after it: the server's store is not removed
    // while QProcess still exists.
    QTemporaryDir m_dir;
    int m_port;
    QProcess m_process;
};

} // namespace

class TestMetrics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scrapeShowsTheStations();
    void prometheusReadsIt();
    void idleClientsDoNotDarkenTheScrape();
    void portInUseIsRefused();
};

// A missing promtool fails the run instead of skipping it, so the format check cannot drop out
// unnoticed.
void TestMetrics::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty())
        QFAIL("promtool is not installed (test.sh installs Debian's prometheus for it)");
}

void TestMetrics::scrapeShowsTheStations()
{
    QString error;
    // Port 0 lets the system choose a free port, and port() then tells which one it was.
    const std::unique_ptr<MetricsEndpoint> endpoint = MetricsEndpoint::open({QStringLiteral("127.0.0.1"), 0}, &error);
    QVERIFY2(endpoint, qPrintable(error));
    QVERIFY(endpoint->port() > 0);

    endpoint->reading(reading(1, 515));
    endpoint->health({1, {{1, 0, 0, 0, 0}}, 0, {0.012}});
    endpoint->reading(reading(1, 517));
    // The outcome counts are running totals: after 1 and then 2 answered, the scrape shows 2, not
    // 3. The reply times are new ones to be added: 0.012 and 0.030 make a count of 2 and a sum of
    // 0.042.
    endpoint->health({1, {{2, 1, 0, 0, 0}}, 0, {0.030}});
    endpoint->reading(reading(12, std::nullopt));
    endpoint->health({12, {{0, 1, 1, 0, 0}}, 4, {}});

    QByteArray scrape = httpGet(endpoint->port(), QStringLiteral("/metrics"), &error);
    QVERIFY2(!scrape.isEmpty(), qPrintable(error));
    QVERIFY2(promtoolProblems(scrape).isEmpty(), qPrintable(promtoolProblems(scrape) + QString::fromUtf8(scrape)));

    QCOMPARE(sample(scrape, QStringLiteral("kv4730_illuminance_lux{station=\"1\"}")), 517.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_up{station=\"1\"}")), 1.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_up{station=\"12\"}")), 0.0);
    QVERIFY2(!scrape.contains("kv4730_illuminance_lux{station=\"12\"}"), "a silent station has no lux");
    // The sum of the station's outcomes: no answer, one missing reply and one CRC error make 2.
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_requests_total{station=\"12\"}")), 2.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_exchanges_total{outcome=\"no_reply\",station=\"12\"}")), 1.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_exchanges_total{outcome=\"crc_error\",station=\"12\"}")), 1.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_exchanges_total{outcome=\"answered\",station=\"1\"}")), 2.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_dropped_bytes_total{station=\"12\"}")), 4.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_reply_time_seconds_count{station=\"1\"}")), 2.0);
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_reply_time_seconds_sum{station=\"1\"}")), 0.042);
    // Of the two replies, 0.012 s falls within 0.02 s and 0.030 s does not, so this bucket holds
    // 1.
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_reply_time_seconds_bucket{station=\"1\",le=\"0.02\"}")), 1.0);

    // Station 1 stops answering: its lux goes, rather than staying at the last value.
    endpoint->reading(reading(1, std::nullopt));
    scrape = httpGet(endpoint->port(), QStringLiteral("/metrics"), &error);
    QVERIFY2(!scrape.contains("kv4730_illuminance_lux{station=\"1\"}"), scrape.constData());
    QCOMPARE(sample(scrape, QStringLiteral("kv4730_up{station=\"1\"}")), 0.0);
    QVERIFY2(promtoolProblems(scrape).isEmpty(), qPrintable(promtoolProblems(scrape)));
}

void TestMetrics::prometheusReadsIt()
{
    if (QStandardPaths::findExecutable(QStringLiteral("prometheus")).isEmpty())
        QFAIL("prometheus is not installed (test.sh installs Debian's)");
    QString error;
    const std::unique_ptr<MetricsEndpoint> endpoint = MetricsEndpoint::open({QStringLiteral("127.0.0.1"), 0}, &error);
    QVERIFY2(endpoint, qPrintable(error));
    Reading answered = reading(1, 515);
    // Set five seconds back, so that a metric giving the time of the scrape instead of the
    // reading's own would not match below.
    answered.msSinceEpoch = QDateTime::currentMSecsSinceEpoch() - 5000;
    endpoint->reading(answered);
    // Replies from 9.00 to 11.97 ms, as sensors at 9600 baud give them: their 95th percentile
    // is 11.85 ms.
    StationHealth health{1, {{100, 0, 0, 0, 0}}, 0, {}};
    // The last step, i = 99, gives 0.009 + 0.00297 = 0.01197 s, and i = 95 gives the 0.01185 s
    // that the check uses.
    for (int i = 0; i < 100; ++i)
        health.replySeconds.push_back(0.009 + 0.00003 * i);
    endpoint->health(health);
    // The sensor's "no valid reading": station 2 answers, but has no lux.
    Reading noValidReading = reading(2, std::nullopt);
    // Overrides the helper, which marks a reading without a lux as unanswered.
    noValidReading.answered = true;
    endpoint->reading(noValidReading);

    PrometheusServer prometheus(endpoint->port());
    // up turns 1 once Prometheus has scraped the endpoint successfully, so the queries after this
    // line find data in its store.
    QVERIFY2(QTest::qWaitFor([&] { return PrometheusServer::valueOf(prometheus.query(QStringLiteral("up{job=\"kv4730\"}"))) == 1; }, 30000),
             prometheus.log().constData());
    const double p95 = PrometheusServer::valueOf(
        prometheus.query(QStringLiteral("histogram_quantile(0.95, kv4730_reply_time_seconds_bucket{station=\"1\"})")));
    // histogram_quantile interpolates inside a bucket, so its answer is an estimate. The check
    // allows half a millisecond either way.
    QVERIFY2(qAbs(p95 - 0.01185) < 0.0005, qPrintable(QString::number(p95 * 1000) + QStringLiteral(" ms")));
    QCOMPARE(PrometheusServer::valueOf(prometheus.query(QStringLiteral("kv4730_last_reading_timestamp_seconds{station=\"1\"}"))),
             double(answered.msSinceEpoch) / 1000.0);
    QCOMPARE(PrometheusServer::valueOf(prometheus.query(QStringLiteral("kv4730_illuminance_lux{station=\"1\"}"))), 515.0);
    // Station 2 is up because it answered, yet it has neither a lux nor a time of last reading.
    QCOMPARE(PrometheusServer::valueOf(prometheus.query(QStringLiteral("kv4730_up{station=\"2\"}"))), 1.0);
    QVERIFY(prometheus.query(QStringLiteral("kv4730_illuminance_lux{station=\"2\"}")).isEmpty());
    QVERIFY(prometheus.query(QStringLiteral("kv4730_last_reading_timestamp_seconds{station=\"2\"}")).isEmpty());
}

void TestMetrics::idleClientsDoNotDarkenTheScrape()
{
    QString error;
    const std::unique_ptr<MetricsEndpoint> endpoint = MetricsEndpoint::open({QStringLiteral("127.0.0.1"), 0}, &error);
    QVERIFY2(endpoint, qPrintable(error));
    endpoint->reading(reading(1, 515));
    // Connections that send nothing, more of them than the server has workers.
    std::vector<int> idle;
    for (int i = 0; i < 12; ++i) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(endpoint->port()));
        idle.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // The connections are made and then left silent, so the server holds twelve clients that
        // send no request.
        QVERIFY(::connect(idle.back(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    }
    // Closes the sockets on a failed check as well. Declared after the endpoint, it runs first, so
    // the idle clients are gone before the endpoint is destroyed.
    const auto closeIdle = qScopeGuard([&] {
        for (const int s : idle)
            ::close(s);
    });
    QElapsedTimer clock;
    clock.start();
    const QByteArray scrape = httpGet(endpoint->port(), QStringLiteral("/metrics"), &error, 10000);
    QVERIFY2(!scrape.isEmpty(), qPrintable(error));
    // Getting the scrape at all is not enough: a server that first waited out its idle clients
    // could still answer, but late.
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
}

void TestMetrics::portInUseIsRefused()
{
    QString error;
    const std::unique_ptr<MetricsEndpoint> first = MetricsEndpoint::open({QStringLiteral("127.0.0.1"), 0}, &error);
    QVERIFY2(first, qPrintable(error));
    // The first endpoint is still alive here and holds the port, which makes the second attempt
    // fail.
    const std::unique_ptr<MetricsEndpoint> second = MetricsEndpoint::open({QStringLiteral("127.0.0.1"), first->port()}, &error);
    QVERIFY(!second);
    // Compared in full, because this text has to tell the user both the address and the system's
    // reason.
    QCOMPARE(error, QStringLiteral("--metrics: cannot listen on 127.0.0.1:%1: Address already in use").arg(first->port()));
}

// The servers and processes need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestMetrics)
#include "tst_metrics.moc"
