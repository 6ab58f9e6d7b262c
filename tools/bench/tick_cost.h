#pragma once

#include <QString>

// The window shown (on the platform the benchmark runs on) and polling at 50 ms the virtual
// sensor at 9600 baud with its line timing: the CPU time this process spent per tick.
struct TickCost
{
    int ticks = 0;
    int replies = 0; // receive events handled while measuring
    double cpuSeconds = 0;
    double wallSeconds = 0;
    QString error; // set when the run could not be made
};

TickCost measureTickCost(int seconds);
