#include "figures.h"
#include "sections.h"

#include "sensor_child.h"
#include "support/local_server.h"
#include "support/mosquitto_broker.h"


#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// The two sites measured: 20 stations at 9600 baud read once a second (20 readings a second),
// and a full bus of 247 at 115200 read back to back, as fast as the line answers.
struct Site
{
    int stations;
    int baud;
    int intervalMs; // 0: back to back
    int measuredReadings;
};
constexpr Site Sites[] = {{20, 9600, 1000, 200}, {247, 115200, 0, 2000}};
constexpr int WarmUpReadings = 20;
constexpr int Rounds = 3;
constexpr double CpuGoal = 1.2;

// CPU time of every thread of a process so far, in ns (the scheduler's own count, finer than
// the clock ticks of /proc/PID/stat).
qint64 processCpuNs(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// CPU per reading of one watch, in µs, over measuredReadings rows after its 20th; 0 with the
// reason.
double watchCpuPerReadingUs(const QStringList &arguments, int measuredReadings, QString *error)
{
    QProcess watch;
    watch.setStandardErrorFile(QProcess::nullDevice());
    watch.start(besideBench("kv4730-cli"), arguments);
    if (!watch.waitForStarted(5000)) {
        *error = watch.errorString();
        return 0;
    }
    qint64 rows = 0;
    const auto waitForRows = [&](qint64 wanted) {
        const QDeadlineTimer deadline(30000);
        while (rows < wanted && !deadline.hasExpired() && watch.state() == QProcess::Running) {
            watch.waitForReadyRead(200);
            rows += watch.readAllStandardOutput().count('\n');
        }
        return rows >= wanted;
    };
    double perReading = 0;
    if (waitForRows(WarmUpReadings)) {
        const qint64 startRows = rows;
        const qint64 startNs = processCpuNs(watch.processId());
        if (waitForRows(startRows + measuredReadings))
            perReading = double(processCpuNs(watch.processId()) - startNs) / 1000.0 / double(rows - startRows);
    }
    if (perReading == 0)
        *error = QStringLiteral("the watch did not print its rows");
    ::kill(pid_t(watch.processId()), SIGTERM);
    if (!watch.waitForFinished(15000))
        watch.kill();
    return perReading;
}

// The site's three watches in turn, Rounds times: plain output, --mqtt (with discovery), and
// --mqtt with --metrics; false with the reason.
bool measureSite(const Site &site, int brokerPort, std::vector<double> (&cpu)[3], QString *error)
{
    SensorChild sensor;
    const QString stations = QStringLiteral("1-%1").arg(site.stations);
    if (!sensor.start({QStringLiteral("--stations"), stations, QStringLiteral("--lux"), QStringLiteral("515"),
                       QStringLiteral("--baud"), QString::number(site.baud)}, error))
        return false;
    const QStringList line{QStringLiteral("--port"), sensor.linkPath(), QStringLiteral("--baud"), QString::number(site.baud),
                           QStringLiteral("--station"), stations, QStringLiteral("watch"), QStringLiteral("--interval"),
                           QString::number(site.intervalMs)};
    const QStringList mqtt{QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:%1/bench").arg(brokerPort),
                           QStringLiteral("--ha-discovery")};
    const QStringList metrics{QStringLiteral("--metrics"), QStringLiteral("0")};
    // No scraper: a scrape's cost falls once per scrape interval, not per reading.
    const QStringList variants[3] = {line, line + mqtt, line + mqtt + metrics};
    for (int round = 0; round < Rounds; ++round) {
        for (int v = 0; v < 3; ++v) {
            cpu[v].push_back(watchCpuPerReadingUs(variants[v], site.measuredReadings, error));
            if (cpu[v].back() == 0)
                return false;
        }
    }
    return true;
}

} // namespace

int runOutputs(const Options &)
{
    MosquittoBroker broker;
    QString error;
    if (!MosquittoBroker::available() || !broker.start())
        return failed("outputs", QStringLiteral("no broker (mosquitto): %1").arg(broker.error()));
    std::printf("outputs: what MQTT and metrics add to a watch; kv4730-cli watch on the virtual bus with line\n"
                "  timing, mosquitto on a free port, no scraper; CPU of every thread of the watch per reading,\n"
                "  median of %d rounds taken in turn, after %d readings of warm-up\n", Rounds, WarmUpReadings);
    for (const Site &site : Sites) {
        std::vector<double> cpu[3];
        if (!measureSite(site, broker.port(), cpu, &error))
            return failed("outputs", error);
        const double plain = median(cpu[0]);
        std::printf("\n  %d stations at %d baud, %s, %d readings measured\n", site.stations, site.baud,
                    site.intervalMs > 0 ? qPrintable(QStringLiteral("each every %1 ms").arg(site.intervalMs)) : "back to back",
                    site.measuredReadings);
        std::printf("  %-44s %8.1f us\n", "plain output", plain);
        std::printf("  %-44s %8.1f us   %5.2f x  goal <= %.1f x\n", "--mqtt (mosquitto, discovery)", median(cpu[1]),
                    median(cpu[1]) / plain, CpuGoal);
        std::printf("  %-44s %8.1f us   %5.2f x  goal <= %.1f x\n", "--mqtt and --metrics", median(cpu[2]),
                    median(cpu[2]) / plain, CpuGoal);
    }
    return 0;
}
