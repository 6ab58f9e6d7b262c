#pragma once

#include <QStringList>

#include <optional>

// The benchmark's section on the cost of the window at rest and per tick: ticks' CPU at
// 50 ms, instructions per exchange against libmodbus's, start-up and memory against the bare
// window.

// Handles the options of this section before the rest of the benchmark reads its own:
// "--lean" prints this section only, "--lean-exchange-child KIND N" is the counted child
// run. Returns the exit code when one of them was given.
std::optional<int> runLeanOptions(const QStringList &arguments);

// Prints this section; tickSeconds: how long the 50 ms polling is measured. Returns the exit code.
int printLeanSection(int tickSeconds = 10);
