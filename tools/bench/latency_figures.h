#pragma once

#include <QString>

#include <vector>

// Round trips in nanoseconds, and the CPU time this process spent on them.
struct Run
{
    std::vector<qint64> roundTrips;
    double cpuSeconds = 0;
};

struct Figures
{
    double medianUs = 0;
    double p99Us = 0;
    double cpuMsPer1000 = 0;
};

Figures figuresOf(Run run);
// One row of a table of figures under the headings median, 99th pct and CPU/1000.
void printFiguresRow(const char *name, const Figures &figures);

// The middle value; of an even count, the upper of the two middle ones. values must not be empty.
double median(std::vector<double> values);

// User plus system time of this process so far.
double processCpuSeconds();
// Peak resident set of this process, in KiB.
long peakResidentKiB();
// A field of /proc/self/status given in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKiB(const char *field);
