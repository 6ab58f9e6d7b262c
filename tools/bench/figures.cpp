/*
 * Turns the raw samples of a benchmark run into printed figures, and supplies the process clocks
 * and the libmodbus reference rate. A Run passes through figuresOf, which sorts a copy and reduces
 * it to median, 99th percentile and CPU time; printComparison does so for both runs and divides
 * the first by the second. The remaining helpers share no state.
 */
#include "figures.h"

#include <modbus.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// The nearest-rank percentile: the smallest sample with at least p % of all at or below it.
double percentileUs(const std::vector<qint64> &sorted, double p)
{
    // Of 250 samples, p = 99 gives ceil(247.5) = 248, the 248th smallest; of 10 it gives 10, the
    // largest.
    const auto rank = std::size_t(std::ceil(p / 100.0 * double(sorted.size())));
    // Ranks count from 1, indexes from 0; the lower bound of 1 keeps p = 0 from wrapping below the
    // first element.
    return double(sorted[std::max<std::size_t>(rank, 1) - 1]) / 1000.0;
}

struct Figures
{
    double medianUs = 0;
    double p99Us = 0;
    double cpuMsPer1000 = 0;
};

Figures figuresOf(Run run)
{
    Figures figures;
    if (run.roundTrips.empty())
        return figures;
    std::sort(run.roundTrips.begin(), run.roundTrips.end());
    figures.medianUs = percentileUs(run.roundTrips, 50);
    figures.p99Us = percentileUs(run.roundTrips, 99);
    // One factor of 1000 turns seconds into milliseconds, the other scales to 1000 exchanges: 0.05
    // s over 500 exchanges gives 100 ms.
    figures.cpuMsPer1000 = run.cpuSeconds * 1e6 / double(run.roundTrips.size());
    return figures;
}

void printRow(const char *name, const Figures &figures)
{
    std::printf("  %-36s %10.1f us %10.1f us %10.2f ms\n", name, figures.medianUs, figures.p99Us, figures.cpuMsPer1000);
}

} // namespace

void printComparison(const char *runName, const Run &run, const char *referenceName, const Run &reference,
                     const char *ratioName)
{
    const Figures of = figuresOf(run);
    const Figures to = figuresOf(reference);
    std::printf("  %-36s %13s %13s %13s\n", "", "median", "99th pct", "CPU/1000");
    printRow(runName, of);
    printRow(referenceName, to);
    std::printf("  %-36s %11.2f x  %11.2f x  %11.2f x\n", ratioName, of.medianUs / to.medianUs, of.p99Us / to.p99Us,
                of.cpuMsPer1000 / to.cpuMsPer1000);
}

double median(std::vector<double> values)
{
    // Ten values give index 5, the sixth smallest; nth_element puts that one in place without a
    // full sort.
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

int failed(const char *section, const QString &reason)
{
    std::fprintf(stderr, "kv4730-bench: %s: %s\n", section, qPrintable(reason));
    return 1;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole field name match, not just its beginning.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double libmodbusRate(modbus_t *context, int count, QString *error)
{
    modbus_set_slave(context, 1);
    modbus_set_response_timeout(context, 1, 0);
    std::uint16_t value = 0;
    QElapsedTimer clock;
    bool ok = true;
    // One extra pass for the untimed first exchange; the first failure ends the loop.
    for (int i = 0; i < count + 1 && ok; ++i) {
        if (i == 1) // the first exchange meets the line just opened
            clock.start();
        ok = modbus_read_registers(context, 0, 1, &value) == 1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!ok) {
        *error = QStringLiteral("libmodbus: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno)));
        return -1;
    }
    return count / seconds;
}
