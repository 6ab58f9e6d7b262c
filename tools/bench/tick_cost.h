#pragma once

#include <QString>

class QObject;
struct BenchWindow;

// Polling at 50 ms in a started window, its sensor behind COM4: warmUpTicks ticks first, then the
// measured stretch, which ends after `ticks` ticks or, with ticks 0, after `seconds`. Polling is
// stopped again before it returns.
struct PollRule
{
    int warmUpTicks = 0;
    int ticks = 0;
    int seconds = 0;
    // Installed on `watched` for the measured stretch alone: a counter of its paint events.
    QObject *filter = nullptr;
    QObject *watched = nullptr;
};

// What the measured stretch cost this process.
struct TickCost
{
    int ticks = 0;
    int replies = 0; // receive events handled while measuring
    double cpuSeconds = 0;
    double wallSeconds = 0;
    QString error; // set when the run could not be made
};

TickCost pollAt50ms(BenchWindow &bench, const PollRule &rule);

// The window shown (on the platform the benchmark runs on) and polling at 50 ms the virtual
// sensor at 9600 baud with its line timing, for `seconds`.
TickCost measureTickCost(int seconds);
