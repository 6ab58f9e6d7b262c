// kv4730-bench: how long one measurement exchange with the virtual sensor takes through the
// program's own window, serial control and request/reply cycle, beside libmodbus doing the
// same exchange on the same sensor in the same run; then what a stream of bytes during an
// open message box costs the window once the box closes; then what the live trend costs per
// polling tick; then the command-line companion's read and scan; then the window at rest and
// per tick against libmodbus and a bare window.

#include "bus_figures.h"
#include "cli_figures.h"
#include "held_box_flood.h"
#include "latency_figures.h"
#include "lean_section.h"
#include "outputs_cost.h"
#include "libmodbus_exchange.h"
#include "program_exchange.h"
#include "sensor_child.h"
#include "trend_cost.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

const char *const kUsage =
    "Usage: kv4730-bench [--count N] [--baud B] [--stream-mib M] [--trend-ticks T]\n"
    "                    [--lean-seconds S] [--only exchanges|held-box|trend|cli|bus|lean|outputs]\n"
    "Runs the virtual sensor (kv4730-sim beside this program) on a pseudo-terminal and times\n"
    "N measurement exchanges (default 2000) through the program and N through libmodbus.\n"
    "Then holds a message box of the window open while a pseudo-terminal streams M MiB\n"
    "(default 16) at full speed, and measures the window once the box closes.\n"
    "Then measures the CPU per polling tick at 50 ms with and without the live trend, in 5\n"
    "rounds of T ticks (default 100), and the trend's memory bound. Then kv4730-cli's read\n"
    "beside libmodbus and its scan of stations 1-247 beside the line's floor.\n"
    "Last, the window at rest and per tick: CPU per tick polling at 50 ms for S seconds (default\n"
    "10), instructions per exchange (with valgrind), start-up and memory against a bare window.\n"
    "Then the outputs to the plant: CPU per reading of a watch with MQTT and metrics against\n"
    "plain output, and their memory over an hour's worth of readings.\n"
    "  --baud B   give the sensor the timing of a B-baud line (default: none, it answers at once)\n"
    "  --only S   run one section only\n";

struct Arguments
{
    int count = 2000;
    QString baud;
    int streamMiB = 16;
    int trendTicks = 100;
    int leanSeconds = 10;
    QString only; // the one section to run; empty: all of them
    bool ok = true;
};

bool namesSection(const QString &name);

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
        } else if (option == QLatin1String("--stream-mib") && hasValue) {
            parsed.streamMiB = args.at(++i).toInt(&parsed.ok);
            parsed.ok = parsed.ok && parsed.streamMiB >= 1 && parsed.streamMiB <= 4096;
        } else if (option == QLatin1String("--trend-ticks") && hasValue) {
            parsed.trendTicks = args.at(++i).toInt(&parsed.ok);
            parsed.ok = parsed.ok && parsed.trendTicks >= 1 && parsed.trendTicks <= 100'000;
        } else if (option == QLatin1String("--lean-seconds") && hasValue) {
            parsed.leanSeconds = args.at(++i).toInt(&parsed.ok);
            parsed.ok = parsed.ok && parsed.leanSeconds >= 1 && parsed.leanSeconds <= 3600;
        } else if (option == QLatin1String("--only") && hasValue) {
            parsed.only = args.at(++i);
            parsed.ok = namesSection(parsed.only);
        } else {
            parsed.ok = false;
        }
        if (!parsed.ok)
            break;
    }
    return parsed;
}

int runExchanges(const Arguments &args)
{
    constexpr int kWarmUp = 20;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "kv4730-bench: no temporary directory\n");
        return 1;
    }
    SensorChild sensor(besideBench("kv4730-sim"), dir.path());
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
    printFiguresRow("program (window, QtCommControl)", p);
    printFiguresRow("libmodbus modbus_read_registers", m);
    std::printf("  %-36s %11.2f x  %11.2f x  %11.2f x\n", "ratio program / libmodbus",
                p.medianUs / m.medianUs, p.p99Us / m.p99Us, p.cpuMsPer1000 / m.cpuMsPer1000);
    std::printf("\n  peak memory of this process (ru_maxrss): %.1f MiB\n", double(peakResidentKiB()) / 1024.0);
    std::printf("  CPU/1000: user + system time of this process per 1000 exchanges (the sensor's own not included)\n");
    return 0;
}

int runHeldBox(const Arguments &args)
{
    // The reference is the same box with a silent line: what the box itself costs.
    const qint64 streamBytes = qint64(args.streamMiB) * 1024 * 1024;
    HeldBoxFigures silent;
    HeldBoxFigures flood;
    QString error;
    // A first silent run loads what every window of the process shares (fonts, glyph caches).
    HeldBoxFigures warmUp;
    if (!runHeldBoxFlood(0, &warmUp, &error) || !runHeldBoxFlood(0, &silent, &error)
        || !runHeldBoxFlood(streamBytes, &flood, &error)) {
        std::fprintf(stderr, "kv4730-bench: held box: %s\n", qPrintable(error));
        return 1;
    }
    if (flood.streamed < streamBytes) {
        std::fprintf(stderr, "kv4730-bench: held box: the line took %lld of %lld bytes\n",
                     static_cast<long long>(flood.streamed), static_cast<long long>(streamBytes));
        return 1;
    }

    std::printf("kv4730-bench: a refusal box (station \"abc\", then 单次) held open while a pseudo-terminal\n"
                "streams %d MiB at full speed into the window's port; measured from the box closing\n\n",
                args.streamMiB);
    std::printf("  %-36s %13s %13s %13s\n", "", "silent line", "stream", "goal");
    std::printf("  %-36s %10.2f ms  %10.2f ms  %11s\n", "box closed -> first answer", silent.firstAnswerS * 1000,
                flood.firstAnswerS * 1000, "< 500 ms");
    std::printf("  %-36s %9.1f MiB  %9.1f MiB  %11s\n", "peak RSS growth (VmHWM)", silent.peakGrowthMiB,
                flood.peakGrowthMiB, "< 10 MB");
    std::printf("  %-36s %13s %11.2f x\n", "first answer: stream / silent", "",
                silent.firstAnswerS > 0 ? flood.firstAnswerS / silent.firstAnswerS : 0.0);
    std::printf("\n  the stream took %.2f s (%.0f MiB/s) with the box open\n", flood.streamS,
                flood.streamS > 0 ? double(flood.streamed) / 1048576.0 / flood.streamS : 0.0);
    std::printf("  after the replay: txtState shows %lld characters, EventCount %d (silent line: %lld, %d)\n",
                static_cast<long long>(flood.shownCharacters), flood.eventsCounted,
                static_cast<long long>(silent.shownCharacters), silent.eventsCounted);
    return 0;
}

int runCli(const Arguments &args)
{
    QString error;
    if (printCliFigures(args.count, &error))
        return 0;
    std::fprintf(stderr, "kv4730-bench: kv4730-cli: %s\n", qPrintable(error));
    return 1;
}

int runBus(const Arguments &)
{
    QString error;
    if (printBusFigures(&error))
        return 0;
    std::fprintf(stderr, "kv4730-bench: bus: %s\n", qPrintable(error));
    return 1;
}

int runTrend(const Arguments &args)
{
    return printTrendCost(args.trendTicks);
}

int runLean(const Arguments &args)
{
    return printLeanSection(args.leanSeconds);
}

int runOutputs(const Arguments &)
{
    return printOutputsCost();
}

// In the order they run; --only names one of them.
struct Section
{
    const char *name;
    int (*run)(const Arguments &);
};

const Section kSections[] = {
    {"exchanges", runExchanges}, {"held-box", runHeldBox}, {"trend", runTrend}, {"cli", runCli}, {"bus", runBus}, {"lean", runLean},
    {"outputs", runOutputs},
};

bool namesSection(const QString &name)
{
    return std::any_of(std::begin(kSections), std::end(kSections),
                       [&](const Section &section) { return name == QLatin1String(section.name); });
}

} // namespace

int main(int argc, char *argv[])
{
    // The window is driven on the offscreen platform: it never appears on a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const std::optional<int> code = runLeanChild(app.arguments()))
        return *code;

    const Arguments args = parseArguments(app.arguments());
    if (!args.ok) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // One blank line between sections; the first starts at the top.
    bool first = true;
    for (const Section &section : kSections) {
        if (!args.only.isEmpty() && args.only != QLatin1String(section.name))
            continue;
        if (!first)
            std::printf("\n");
        first = false;
        if (const int status = section.run(args); status != 0)
            return status;
    }
    return 0;
}
