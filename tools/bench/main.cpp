// kv4730-bench: how long one measurement exchange with the virtual sensor takes through the
// program's own window, serial control and request/reply cycle, beside libmodbus doing the
// same exchange on the same sensor in the same run.

#include "cli_figures.h"
#include "latency_figures.h"
#include "libmodbus_exchange.h"
#include "program_exchange.h"
#include "sensor_child.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char *const kUsage =
    "Usage: kv4730-bench [--count N] [--baud B] [--cli-only]\n"
    "Runs the virtual sensor (kv4730-sim beside this program) on a pseudo-terminal and times\n"
    "N measurement exchanges (default 2000) through the program and N through libmodbus.\n"
    "  --baud B   give the sensor the timing of a B-baud line (default: none, it answers at once)\n"
    "  --cli-only only the figures of kv4730-cli (its read beside libmodbus, its scan beside the floor)\n";

struct Arguments
{
    int count = 2000;
    QString baud;
    bool cliOnly = false;
    bool ok = true;
};

Arguments parseArguments(const QStringList &args)
{
    Arguments parsed;
    for (int i = 1; i < args.size(); ++i) {
        const QString &option = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (option == QLatin1String("--count") && hasValue) {
            parsed.count = args.at(++i).toInt(&parsed.ok);
            parsed.ok = parsed.ok && parsed.count >= 1 && parsed.count <= 1'000'000;
        } else if (option == QLatin1String("--baud") && hasValue) {
            parsed.baud = args.at(++i);
        } else if (option == QLatin1String("--cli-only")) {
            parsed.cliOnly = true;
        } else {
            parsed.ok = false;
        }
        if (!parsed.ok)
            break;
    }
    return parsed;
}

void printRow(const char *name, const Figures &f)
{
    std::printf("  %-36s %10.1f us %10.1f us %10.2f ms\n", name, f.medianUs, f.p99Us, f.cpuMsPer1000);
}

} // namespace

int main(int argc, char *argv[])
{
    // The window is driven, never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const Arguments args = parseArguments(app.arguments());
    if (!args.ok) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    constexpr int kWarmUp = 20;
    const QString here = QCoreApplication::applicationDirPath();
    const auto cliSection = [&] {
        QString cliError;
        if (printCliFigures(QDir(here).filePath(QStringLiteral("kv4730-sim")), QDir(here).filePath(QStringLiteral("kv4730-cli")),
                            args.count, &cliError))
            return 0;
        std::fprintf(stderr, "kv4730-bench: %s\n", qPrintable(cliError));
        return 1;
    };
    if (args.cliOnly)
        return cliSection();

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "kv4730-bench: no temporary directory\n");
        return 1;
    }
    SensorChild sensor(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kv4730-sim")),
                       dir.path());
    QStringList sensorArguments{QStringLiteral("--lux"), QStringLiteral("500")};
    if (!args.baud.isEmpty())
        sensorArguments << QStringLiteral("--baud") << args.baud;
    QString error;
    if (!sensor.start(sensorArguments, &error)) {
        std::fprintf(stderr, "kv4730-bench: %s\n", qPrintable(error));
        return 1;
    }

    // One after the other: the port is locked while one side holds it.
    const Run program = runProgramExchanges(dir.path(), args.count, kWarmUp, &error);
    if (program.roundTrips.empty()) {
        std::fprintf(stderr, "kv4730-bench: program: %s\n", qPrintable(error));
        return 1;
    }
    const Run libmodbus = runLibmodbusExchanges(sensor.linkPath(), args.count, kWarmUp, &error);
    if (libmodbus.roundTrips.empty()) {
        std::fprintf(stderr, "kv4730-bench: libmodbus: %s\n", qPrintable(error));
        return 1;
    }

    const Figures p = figuresOf(program);
    const Figures m = figuresOf(libmodbus);
    std::printf("kv4730-bench: %d measurement exchanges each (01 03 00 00 00 01 -> 1 register),\n"
                "virtual sensor on a pseudo-terminal, %s; each exchange starts when the last was decoded\n\n",
                args.count,
                args.baud.isEmpty() ? "no line timing" : qPrintable(QStringLiteral("line timing of %1 baud").arg(args.baud)));
    std::printf("  round trip from the request sent to the value decoded, and CPU time per 1000 exchanges\n");
    std::printf("  %-36s %13s %13s %13s\n", "", "median", "99th pct", "CPU/1000");
    printRow("program (window, QtCommControl)", p);
    printRow("libmodbus modbus_read_registers", m);
    std::printf("  %-36s %11.2f x  %11.2f x  %11.2f x\n", "ratio program / libmodbus",
                p.medianUs / m.medianUs, p.p99Us / m.p99Us, p.cpuMsPer1000 / m.cpuMsPer1000);
    std::printf("\n  peak memory of this process (ru_maxrss): %.1f MiB\n", double(peakResidentKiB()) / 1024.0);
    std::printf("  CPU/1000: user + system time of this process per 1000 exchanges (the sensor's own not included)\n");
    return cliSection();
}
