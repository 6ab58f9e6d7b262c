// The program's start-up and memory beside a bare window's: each started as a child process
// on the platform the bench uses, the program with the virtual sensor as its COM4. Time: from
// starting the child to its first window exposed; memory: its resident set 2 s after its
// application object was made (both reported by the probe linked into each). Medians of a few
// alternating runs, and the fastest start of each, the least disturbed on a busy machine.

#include "bench_window.h"
#include "figures.h"
#include "sections.h"
#include "sensor_child.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int Runs = 7;

struct ProbeRun
{
    double exposedMs = 0;
    double residentMiB = 0;
};

std::optional<ProbeRun> runProbe(const QString &program, QString *error)
{
    QProcess child;
    child.setProgram(program);
    child.setWorkingDirectory(QFileInfo(program).absolutePath());
    QElapsedTimer clock;
    clock.start();
    child.start();
    std::optional<double> exposedMs, residentMiB;
    while (!residentMiB && child.waitForReadyRead(10'000)) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line == "exposed" && !exposedMs)
                exposedMs = double(clock.nsecsElapsed()) / 1e6;
            else if (line.startsWith("rss "))
                residentMiB = line.mid(4).toDouble() / 1024.0;
        }
    }
    if (!child.waitForFinished(10'000))
        child.kill();
    if (!exposedMs || !residentMiB) {
        *error = QStringLiteral("%1 reported no %2").arg(program, exposedMs ? QStringLiteral("memory") : QStringLiteral("window"));
        return std::nullopt;
    }
    return ProbeRun{*exposedMs, *residentMiB};
}

// A copy beside the sensor's COM4 link and comm.set, as the program finds them beside itself.
QString placeCopy(const char *name, const QString &dir, QString *error)
{
    const QString to = QDir(dir).filePath(QString::fromLatin1(name));
    if (!QFile::copy(besideBench(name), to))
        *error = QStringLiteral("cannot copy %1 to %2").arg(besideBench(name), dir);
    return to;
}

void printRow(const char *name, const std::vector<double> &ms, const std::vector<double> &mib)
{
    std::printf("  %-52s %8.1f ms (%5.1f ms) %9.1f MiB\n", name, median(ms), *std::min_element(ms.begin(), ms.end()),
                median(mib));
}

} // namespace

int runStartup(const Options &)
{
    SensorChild sensor;
    QString error;
    writeCommSet(sensor.directory(), &error);
    const QString program = placeCopy("kv4730-startup-probe", sensor.directory(), &error);
    const QString bare = placeCopy("kv4730-bare-window", sensor.directory(), &error);
    if (!error.isEmpty() || !sensor.start({}, &error))
        return failed("startup", error);
    std::vector<double> programMs, bareMs, programMiB, bareMiB;
    // One unmeasured run each first: the libraries and fonts come from the disk only once.
    for (int i = -1; i < Runs; ++i) {
        const std::optional<ProbeRun> p = runProbe(program, &error);
        const std::optional<ProbeRun> b = p ? runProbe(bare, &error) : std::nullopt;
        if (!b)
            return failed("startup", error);
        if (i < 0)
            continue;
        programMs.push_back(p->exposedMs);
        programMiB.push_back(p->residentMiB);
        bareMs.push_back(b->exposedMs);
        bareMiB.push_back(b->residentMiB);
    }
    std::printf("startup: %d runs each as child processes, median (fastest)\n", Runs);
    std::printf("  %-52s %21s %13s\n", "", "to exposed", "RSS at 2 s");
    printRow("program (kv4730-startup-probe: the program's main)", programMs, programMiB);
    printRow("bare window (919 x 653, one line of Chinese text)", bareMs, bareMiB);
    std::printf("  %-52s %9.2f x  (%5.2f x) %11.2f x\n", "ratio program / bare window", median(programMs) / median(bareMs),
                *std::min_element(programMs.begin(), programMs.end()) / *std::min_element(bareMs.begin(), bareMs.end()),
                median(programMiB) / median(bareMiB));
    return 0;
}
