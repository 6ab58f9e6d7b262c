#pragma once

#include <QStringList>

#include <optional>

// The benchmark's section on the cost of the window at rest and per tick: ticks' CPU at
// 50 ms, instructions per exchange against libmodbus's, start-up and memory against the bare
// window.

// "--lean-exchange-child KIND N", the run that callgrind counts, and "--lean-tick-child S",
// S seconds of polling at 50 ms for a profiler, come before the benchmark reads its own options. Returns the exit code when it was given.
std::optional<int> runLeanChild(const QStringList &arguments);

// Prints this section; tickSeconds: how long the 50 ms polling is measured. Returns the exit code.
int printLeanSection(int tickSeconds);
