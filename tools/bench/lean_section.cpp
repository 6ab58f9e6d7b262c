/*
 * Prints the cost of the window at rest and per tick, and answers the child modes that go with it.
 * printLeanSection measures polling, then instructions, then start-up, printing each result as it
 * comes. For the instructions, countInstructions starts this same executable with
 * --lean-exchange-child, and runLeanChild in the new process passes that on to runExchangeChild. A
 * program using this section therefore has to call runLeanChild before its own option handling.
 */
#include "lean_section.h"

#include "instruction_count.h"
#include "startup_compare.h"
#include "tick_cost.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

std::optional<int> runLeanChild(const QStringList &arguments)
{
    const qsizetype tickChild = arguments.indexOf(QStringLiteral("--lean-tick-child"));
    if (tickChild >= 0) {
        bool ok = false;
        // value() gives an empty string past the end of the list, so a missing number fails toInt
        // and ends in exit code 2, like a malformed one. A failed measurement gives 1.
        const int seconds = arguments.value(tickChild + 1).toInt(&ok);
        if (!ok || seconds < 1)
            return 2;
        const TickCost tick = measureTickCost(seconds);
        if (!tick.error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(tick.error));
            return 1;
        }
        std::printf("%d ticks, %d replies, %.3f ms of CPU per tick\n", tick.ticks, tick.replies,
                    tick.cpuSeconds * 1000.0 / tick.ticks);
        return 0;
    }
    const qsizetype child = arguments.indexOf(QStringLiteral("--lean-exchange-child"));
    // No value tells the caller that neither child mode was asked for and that it should carry on
    // as the benchmark.
    if (child < 0)
        return std::nullopt;
    bool ok = false;
    // The kind follows the option and the count follows the kind, hence + 1 and + 2.
    const int count = arguments.value(child + 2).toInt(&ok);
    if (!ok || count < 1)
        return 2;
    return runExchangeChild(arguments.value(child + 1), count);
}

int printLeanSection(int tickSeconds)
{
    std::printf("kv4730-bench: the window at rest and per tick (platform: %s)\n\n", qPrintable(QGuiApplication::platformName()));

    const TickCost tick = measureTickCost(tickSeconds);
    if (!tick.error.isEmpty()) {
        std::fprintf(stderr, "kv4730-bench: polling at 50 ms: %s\n", qPrintable(tick.error));
        return 1;
    }
    std::printf("  polling at 50 ms, window shown, sensor at 9600 baud, %.1f s: %d ticks, %d replies decoded\n",
                tick.wallSeconds, tick.ticks, tick.replies);
    // CPU time is set against ticks and against wall time: 0.12 s over 80 ticks in 4 s is 1.500 ms
    // per tick and 3.00 % of a core.
    std::printf("  %-36s %10.3f ms per tick   %5.2f %% of a core\n", "CPU of this process",
                tick.cpuSeconds * 1000.0 / tick.ticks, 100.0 * tick.cpuSeconds / tick.wallSeconds);

    const InstructionCount count = countInstructions(QCoreApplication::applicationFilePath());
    // A missing instruction count, for instance without valgrind, costs only these rows. A failed
    // tick or start-up measurement ends the section with 1.
    if (count.error.isEmpty()) {
        std::printf("  instructions per exchange (callgrind, difference of %d exchanges, window not shown)\n",
                    count.exchanges);
        std::printf("  %-36s %10.1f k\n", "program (window, QtCommControl)", count.program / 1000.0);
        std::printf("  %-36s %10.1f k\n", "libmodbus modbus_read_registers", count.libmodbus / 1000.0);
        std::printf("  %-36s %10.1f x\n", "ratio program / libmodbus", count.program / count.libmodbus);
    } else {
        std::printf("  instructions per exchange: none (%s)\n", qPrintable(count.error));
    }

    const StartupFigures startup = compareStartup();
    if (!startup.error.isEmpty()) {
        std::fprintf(stderr, "kv4730-bench: start-up: %s\n", qPrintable(startup.error));
        return 1;
    }
    std::printf("  start-up and memory, %d runs each as child processes, median (fastest)\n", startup.runs);
    std::printf("  %-52s %21s %13s\n", "", "to exposed", "RSS at 2 s");
    std::printf("  %-52s %8.1f ms (%5.1f ms) %9.1f MiB\n", "program (kv4730-startup-probe: the program's main)",
                startup.programMs, startup.programFastestMs, startup.programMiB);
    std::printf("  %-52s %8.1f ms (%5.1f ms) %9.1f MiB\n", "bare window (919 x 653, one line of Chinese text)",
                startup.bareMs, startup.bareFastestMs, startup.bareMiB);
    // Above 1 the program is slower or larger than the bare window: medians of 300 ms and 200 ms
    // give 1.50 x. The bracketed ratio compares the fastest runs.
    std::printf("  %-52s %9.2f x  (%5.2f x) %11.2f x\n", "ratio program / bare window",
                startup.programMs / startup.bareMs, startup.programFastestMs / startup.bareFastestMs,
                startup.programMiB / startup.bareMiB);
    return 0;
}
