#pragma once

#include <QtGlobal>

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
// A table of round trips: its heading, a row of figures, and the row of the ratios of two.
void printFiguresHeading();
void printFiguresRow(const char *name, const Figures &figures);
void printRatioRow(const char *name, const Figures &of, const Figures &to);

// The middle value; of an even count, the upper of the two middle ones. values must not be empty.
double median(std::vector<double> values);

// User plus system time of this process so far.
double processCpuSeconds();
// A field of /proc/self/status given in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKiB(const char *field);
