#pragma once

#include <QString>

#include <QtGlobal>

#include <vector>

// Round trips in nanoseconds, and the CPU time this process spent on them.
struct Run
{
    std::vector<qint64> roundTrips;
    double cpuSeconds = 0;
};

// A table of round trips: its heading, a row of figures (median, 99th percentile, CPU per
// 1000) for a run and for its reference, and the row of their ratios.
void printComparison(const char *runName, const Run &run, const char *referenceName, const Run &reference,
                     const char *ratioName);

// The middle value; of an even count, the upper of the two middle ones. values must not be empty.
double median(std::vector<double> values);

// A section's failure: "kv4730-bench: SECTION: REASON" on stderr, and the exit status 1.
int failed(const char *section, const QString &reason);

typedef struct _modbus modbus_t;
// libmodbus reading register 0 of station 1 back to back, count times after a first exchange
// that meets the line just opened: exchanges per second, or a negative value with the reason.
double libmodbusRate(modbus_t *context, int count, QString *error);

// User plus system time of this process so far.
double processCpuSeconds();
// A field of /proc/self/status given in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKiB(const char *field);
