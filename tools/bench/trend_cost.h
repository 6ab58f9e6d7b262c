#pragma once

#include <QString>

// What the live trend costs: CPU per polling tick at 50 ms on the virtual sensor (started
// here, kv4730-sim beside this program), the window shown under the current platform, without the trend, with a trend
// holding 10 minutes of such polling (12 000 readings) and with a full ring (100 000); and
// the ring's memory bound. Prints the figures; returns the exit status.
int printTrendCost(int ticks);
