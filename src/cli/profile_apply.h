#pragma once

#include "cli/parameter_profile.h"
#include "master/modbus_master.h"

#include <QString>
#include <QStringList>

#include <vector>

// Every parameter row of a station in one request (registers 4 to 9 of the measurement block),
// into *rows when answered.
Exchange readParameterRows(ModbusMaster &master, int station, int timeoutMs, int retries, ParameterRegisters *rows);

// Writes one row and checks its echo; empty when it took, else the reason, with the exit code in
// *exitCode (ExitDone when it took).
QString writeParameterRow(ModbusMaster &master, int station, int row, std::uint16_t value, int timeoutMs, int retries,
                          int *exitCode);

struct RowChange
{
    int row;
    std::uint16_t from;
    std::uint16_t to;
};

// "scale 1.0000 -> 1.2500"
QString changeText(const RowChange &change);
// The rows whose register the profile would change.
std::vector<RowChange> profileChanges(const ParameterProfile &profile, const ParameterRegisters &now);

struct ProfileApplied
{
    int exitCode = 0;              // ExitDone, or what went wrong (ExitDisagrees for an echo or read-back)
    std::vector<RowChange> changes; // what the profile changes (when dry, what it would)
    std::vector<int> written;      // rows written and echoed, in order
    ParameterRegisters rows{};     // as read back (as read before, on a dry run)
    QString failure;               // what went wrong, naming the rows already written
};

// Reads every row, writes only the rows that differ, each checked by its echo, then reads every
// row back and compares it with the profile. dryRun: reads and compares, writes nothing.
ProfileApplied applyProfile(ModbusMaster &master, int station, const ParameterProfile &profile, int timeoutMs,
                            int retries, bool dryRun);
