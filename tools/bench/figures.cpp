#include "figures.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// The nearest-rank percentile: the smallest sample with at least p % of all at or below it.
double percentileUs(const std::vector<qint64> &sorted, double p)
{
    const auto rank = std::size_t(std::ceil(p / 100.0 * double(sorted.size())));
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
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
