#pragma once

#include <QString>

// The command-line companion's two figures: the round trip of its read beside libmodbus's
// modbus_read_registers on the same sensor in the same run, and a scan of stations 1-247 on
// a sensor that keeps the timing of a 19200-baud line, beside that line's floor (247 times
// the time-out of a silent station). Prints them with their ratios and goals; false, with
// the reason in *error, when a figure could not be taken.
bool printCliFigures(int count, QString *error);
