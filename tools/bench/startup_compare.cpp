/*
 * Measures two programs by running copies of them in turn from one temporary directory, where the
 * sensor and the comm.set are put first. The parent holds the clock and reads what each child
 * prints, one child at a time. The samples become medians and fastest starts only after the last
 * round, so the run count stays 0 whenever a step fails and the function returns early.
 */
#include "startup_compare.h"

#include "latency_figures.h"
#include "sensor_child.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int kRuns = 7;

struct ProbeRun
{
    double exposedMs = 0;
    double residentMiB = 0;
};

// Needs both the "exposed" and the "rss" line, otherwise it sets the error and returns nothing.
// The number after "rss " is in KiB: "rss 51200" becomes 50 MiB.
std::optional<ProbeRun> runProbe(const QString &program, QString *error)
{
    QProcess child;
    child.setProgram(program);
    child.setWorkingDirectory(QFileInfo(program).absolutePath());
    QElapsedTimer clock;
    clock.start();
    child.start();
    ProbeRun run;
    bool exposed = false;
    bool resident = false;
    // The wait also fails when the child ends or stays silent for 10 s, so a child that never
    // reports cannot hold the loop.
    while (!resident && child.waitForReadyRead(10'000)) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line == "exposed" && !exposed) {
                run.exposedMs = double(clock.nsecsElapsed()) / 1e6;
                exposed = true;
            } else if (line.startsWith("rss ")) {
                run.residentMiB = line.mid(4).toDouble() / 1024.0;
                resident = true;
            }
        }
    }
    if (!child.waitForFinished(10'000))
        child.kill();
    if (!exposed || !resident) {
        *error = QStringLiteral("%1 reported no %2").arg(program, exposed ? QStringLiteral("memory") : QStringLiteral("window"));
        return std::nullopt;
    }
    return run;
}

double least(const std::vector<double> &values)
{
    // The vector must not be empty, as the iterator is dereferenced unchecked.
    return *std::min_element(values.begin(), values.end());
}

// A copy beside the sensor's COM4 link and a comm.set, as the program finds them beside itself.
QString placeCopy(const QString &from, const QString &dir, QString *error)
{
    const QString to = QDir(dir).filePath(QFileInfo(from).fileName());
    if (!QFile::copy(from, to)) {
        *error = QStringLiteral("cannot copy %1 to %2").arg(from, dir);
        return {};
    }
    return to;
}

} // namespace

StartupFigures compareStartup()
{
    StartupFigures figures;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        figures.error = QStringLiteral("no temporary directory");
        return figures;
    }
    // Declared after the directory, so the sensor object is destroyed before the directory is
    // removed.
    SensorChild sensor(besideBench("kv4730-sim"), dir.path());
    if (!sensor.start({QStringLiteral("--lux"), QStringLiteral("500")}, &figures.error))
        return figures;
    if (!writeCommSet(dir.path(), &figures.error))
        return figures;
    const QString program = placeCopy(besideBench("kv4730-startup-probe"), dir.path(), &figures.error);
    const QString bare = placeCopy(besideBench("kv4730-bare-window"), dir.path(), &figures.error);
    if (program.isEmpty() || bare.isEmpty())
        return figures;

    std::vector<double> programMs, bareMs, programMiB, bareMiB;
    // One unmeasured run each first: the libraries and fonts come from the disk only once.
    for (int i = -1; i < kRuns; ++i) {
        const std::optional<ProbeRun> p = runProbe(program, &figures.error);
        // The second program is skipped when the first failed, which keeps the first one's error
        // text.
        const std::optional<ProbeRun> b = p ? runProbe(bare, &figures.error) : std::nullopt;
        if (!p || !b)
            return figures;
        // The count runs from -1 to 6: eight rounds, seven of them kept.
        if (i < 0)
            continue;
        programMs.push_back(p->exposedMs);
        programMiB.push_back(p->residentMiB);
        bareMs.push_back(b->exposedMs);
        bareMiB.push_back(b->residentMiB);
    }
    figures.runs = kRuns;
    figures.programMs = median(programMs);
    figures.bareMs = median(bareMs);
    figures.programFastestMs = least(programMs);
    figures.bareFastestMs = least(bareMs);
    figures.programMiB = median(programMiB);
    figures.bareMiB = median(bareMiB);
    return figures;
}
