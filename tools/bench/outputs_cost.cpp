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

// 20 stations on the virtual bus, each read every second: 20 readings a second.
constexpr int Stations = 20;
constexpr int IntervalMs = 1000;
constexpr int WarmUpReadings = 20;
constexpr int MeasuredReadings = 200;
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

// CPU per reading of one watch, in µs, between its 20th and its 220th row; 0 with the reason.
double watchCpuPerReadingUs(const QStringList &arguments, QString *error)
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
        if (waitForRows(startRows + MeasuredReadings))
            perReading = double(processCpuNs(watch.processId()) - startNs) / 1000.0 / double(rows - startRows);
    }
    if (perReading == 0)
        *error = QStringLiteral("the watch did not print its rows");
    ::kill(pid_t(watch.processId()), SIGTERM);
    if (!watch.waitForFinished(15000))
        watch.kill();
    return perReading;
}

} // namespace

int runOutputs(const Options &)
{
    MosquittoBroker broker;
    QString error;
    if (!MosquittoBroker::available() || !broker.start())
        return failed("outputs", QStringLiteral("no broker (mosquitto): %1").arg(broker.error()));
    SensorChild sensor;
    const QString stations = QStringLiteral("1-%1").arg(Stations);
    if (!sensor.start({QStringLiteral("--stations"), stations, QStringLiteral("--lux"), QStringLiteral("515"),
                       QStringLiteral("--baud"), QStringLiteral("9600")}, &error))
        return failed("outputs", error);
    const QStringList line{QStringLiteral("--port"), sensor.linkPath(), QStringLiteral("--baud"), QStringLiteral("9600"),
                           QStringLiteral("--station"), stations, QStringLiteral("watch"), QStringLiteral("--interval"),
                           QString::number(IntervalMs)};
    const QStringList plant{QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:%1/bench").arg(broker.port()),
                            QStringLiteral("--ha-discovery"), QStringLiteral("--metrics"), QStringLiteral("0")};
    // No scraper: a scrape's cost falls once per scrape interval, not per reading.
    std::vector<double> plain, outputs;
    for (int round = 0; round < Rounds; ++round) {
        plain.push_back(watchCpuPerReadingUs(line, &error));
        outputs.push_back(watchCpuPerReadingUs(line + plant, &error));
        if (plain.back() == 0 || outputs.back() == 0) {
            std::fprintf(stderr, "kv4730-bench: outputs: %s\n", qPrintable(error));
            return 1;
        }
    }

    std::printf("kv4730-bench: the outputs to the plant; kv4730-cli watch --station 1-%d --interval %d on\n"
                "the virtual bus of %d sensors with 9600-baud timing, %d readings measured after %d,\n"
                "median of %d rounds; CPU of every thread of the watch\n\n",
                Stations, IntervalMs, Stations, MeasuredReadings, WarmUpReadings, Rounds);
    std::printf("  %-52s %10s %10s\n", "", "CPU/reading", "goal");
    std::printf("  %-52s %8.1f us\n", "plain output", median(plain));
    std::printf("  %-52s %8.1f us\n", "--mqtt (mosquitto, discovery) and --metrics", median(outputs));
    std::printf("  %-52s %8.2f x  <= %.1f x\n", "ratio outputs / plain", median(outputs) / median(plain), CpuGoal);
    return 0;
}
