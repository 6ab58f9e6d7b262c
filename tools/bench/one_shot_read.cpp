// A one-shot read as a script runs it, a whole program run each: kv4730-cli read beside the
// floor program on the same toolkit (kv4730-read-floor: Qt Core and Qt Serial Port, open, one
// request, one reply, print) and mbpoll (libmodbus), on one virtual sensor with its default
// turnaround. The figure is the CPU of each run (user and system, the children's resource use
// taken as each run ends); the three take turns, so that a machine getting busier or quieter
// weighs on all alike.

#include "figures.h"
#include "sections.h"
#include "sensor_child.h"

#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 60;
constexpr int WarmUpRuns = 3;

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Reader
{
    const char *name;
    QString program;
    QStringList arguments;
    std::vector<double> cpuMs;
};

// One run to its end; its CPU in ms, or a negative value with the reason.
double runOnce(const Reader &reader, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const double before = childrenCpuSeconds();
    process.start(reader.program, reader.arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2").arg(QLatin1String(reader.name), QString::fromUtf8(process.readAll()));
        return -1;
    }
    return (childrenCpuSeconds() - before) * 1000;
}

} // namespace

int runRead(const Options &)
{
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (mbpoll.isEmpty())
        return failed("read", QStringLiteral("no mbpoll (tools/deps.sh installs it)"));
    SensorChild sensor;
    QString error;
    if (!sensor.start({}, &error))
        return failed("read", error);
    const QString device = sensor.linkPath();
    std::vector<Reader> readers{
        {"kv4730-cli read", besideBench("kv4730-cli"),
         {QStringLiteral("--port"), device, QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("read")}, {}},
        {"floor (Qt Core, Qt Serial Port)", besideBench("kv4730-read-floor"), {device}, {}},
        {"mbpoll -1", mbpoll,
         {QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-a"), QStringLiteral("1"), QStringLiteral("-b"),
          QStringLiteral("9600"), QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-t"), QStringLiteral("4"),
          QStringLiteral("-r"), QStringLiteral("1"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-1"),
          QStringLiteral("-q"), device},
         {}},
    };
    for (int run = 0; run < WarmUpRuns + Runs; ++run) {
        for (Reader &reader : readers) {
            const double ms = runOnce(reader, &error);
            if (ms < 0)
                return failed("read", error);
            if (run >= WarmUpRuns)
                reader.cpuMs.push_back(ms);
        }
    }
    const double cli = median(readers[0].cpuMs), floor = median(readers[1].cpuMs), mb = median(readers[2].cpuMs);
    std::printf("read: one-shot reads, a whole program run each, %d runs of each taken in turn, virtual sensor\n"
                "  at 9600 baud; CPU of each run (user + system), median\n", Runs);
    std::printf("  %-36s %8.2f ms\n", readers[0].name, cli);
    std::printf("  %-36s %8.2f ms\n", readers[1].name, floor);
    std::printf("  %-36s %8.2f ms\n", readers[2].name, mb);
    std::printf("  %-36s %9.2f x   goal <= 1.2 x\n", "ratio kv4730-cli / floor", cli / floor);
    std::printf("  %-36s %9.2f x\n", "ratio kv4730-cli / mbpoll", cli / mb);
    return 0;
}
