#pragma once

#include <QString>

// The program's start-up and memory against the bare window's, each started as a child
// process on the platform the benchmark uses, the program with the virtual sensor as its COM4.
// Time: from starting the child to its first window exposed. Memory: its resident set 2 s
// after its application object was made. Medians of a few alternating runs, and the fastest
// start of each: on a busy machine the least disturbed.
struct StartupFigures
{
    double programMs = 0;
    double bareMs = 0;
    double programFastestMs = 0;
    double bareFastestMs = 0;
    double programMiB = 0;
    double bareMiB = 0;
    int runs = 0;
    QString error;
};

StartupFigures compareStartup();
