/*
 * Measures instructions per exchange by running the benchmark again under valgrind's callgrind,
 * and supplies the code that child runs. countInstructions makes a short and a long run of each
 * kind, reads both totals from files in a temporary directory and divides their difference by the
 * extra exchanges. The child side is runExchangeChild, which makes the exchanges with a sensor of
 * its own. The first failure ends the sequence and leaves its reason in the result's error.
 */
#include "instruction_count.h"

#include "libmodbus_exchange.h"
#include "program_exchange.h"
#include "sensor_child.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFewExchanges = 20;
// Must stay above kFewExchanges: the difference, 220 - 20 = 200, is the divisor of both figures.
constexpr int kManyExchanges = 220;

// Only the named function and what it calls are counted; the child's start-up is not.
QString collectedFunction(const QString &kind)
{
    return kind == QLatin1String("program") ? QStringLiteral("runProgramExchanges*")
                                            : QStringLiteral("runLibmodbusExchanges*");
}

std::optional<quint64> collectedInstructions(const QString &valgrind, const QString &benchProgram,
                                             const QString &kind, int count, const QString &outDir, QString *error)
{
    // Kind and count in the name keep runs that share the directory from overwriting each other's
    // totals.
    const QString outFile = QDir(outDir).filePath(QStringLiteral("callgrind.%1.%2").arg(kind).arg(count));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(valgrind, {QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + outFile,
                           QStringLiteral("--collect-atstart=no"),
                           QStringLiteral("--toggle-collect=") + collectedFunction(kind), benchProgram,
                           QStringLiteral("--lean-exchange-child"), kind, QString::number(count)});
    // waitForFinished is also false when valgrind could not be started. With no output at all,
    // split still gives one empty element, so last() stays valid.
    if (!child.waitForFinished(300'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *error = QStringLiteral("callgrind run of %1 × %2 failed: %3")
                     .arg(kind)
                     .arg(count)
                     .arg(QString::fromLocal8Bit(child.readAll()).trimmed().split(u'\n').last());
        return std::nullopt;
    }
    QFile out(outFile);
    if (!out.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no callgrind output %1").arg(outFile);
        return std::nullopt;
    }
    // The file ends with "summary: <Ir>" (older versions: "totals: <Ir>").
    std::optional<quint64> total;
    // A blank line still holds its newline, so an empty array means the end of the file. "summary:
    // 4200000" gives 4200000, the first number after the colon.
    for (QByteArray line = out.readLine(); !line.isEmpty(); line = out.readLine()) {
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            total = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toULongLong();
    }
    if (!total)
        *error = QStringLiteral("no total in %1").arg(outFile);
    return total;
}

} // namespace

InstructionCount countInstructions(const QString &benchProgram)
{
    InstructionCount count;
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        count.error = QStringLiteral("valgrind is not installed");
        return count;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        count.error = QStringLiteral("no temporary directory");
        return count;
    }
    count.exchanges = kManyExchanges - kFewExchanges;
    for (const char *const name : {"program", "libmodbus"}) {
        const QString kind = QString::fromLatin1(name);
        const auto few = collectedInstructions(valgrind, benchProgram, kind, kFewExchanges, dir.path(), &count.error);
        // Skipped after a failed short run, so that run's reason stays in count.error.
        const auto many = few ? collectedInstructions(valgrind, benchProgram, kind, kManyExchanges, dir.path(), &count.error)
                              : std::nullopt;
        if (!few || !many)
            return count;
        // Converted before subtracting, as unsigned totals would wrap if the long run came out
        // lower. Totals of 5,000,000 and 25,000,000 give 20,000,000 / 200 = 100,000.
        const double perExchange = (double(*many) - double(*few)) / double(count.exchanges);
        (kind == QLatin1String("program") ? count.program : count.libmodbus) = perExchange;
    }
    return count;
}

int runExchangeChild(const QString &kind, int count)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    SensorChild sensor(besideBench("kv4730-sim"), dir.path());
    QString error;
    if (!sensor.start({QStringLiteral("--lux"), QStringLiteral("500")}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Any kind but "program" means libmodbus, as in collectedFunction, so the function that runs
    // is the one callgrind collects.
    const Run run = kind == QLatin1String("program") ? runProgramExchanges(dir.path(), count, 0, &error)
                                                     : runLibmodbusExchanges(sensor.linkPath(), count, 0, &error);
    // No round trips means failure. The non-zero exit code makes collectedInstructions drop the
    // run and quote the last line printed.
    if (run.roundTrips.empty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
