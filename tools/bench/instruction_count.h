#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Instructions per measurement exchange, counted by callgrind in a child run of this
// benchmark: once with few exchanges and once with many, so that start-up and the window's
// construction cancel out and only the exchanges remain.
struct InstructionCount
{
    double program = 0;   // per exchange through the program's window and serial control
    double libmodbus = 0; // per modbus_read_registers
    int exchanges = 0;    // the difference in exchanges the figures are taken over
    QString error;        // set when there is no figure (valgrind missing, a child failed)
};

InstructionCount countInstructions(const QString &benchProgram);

// The child side: makes count exchanges of one kind ("program" or "libmodbus") with a sensor of
// its own, no warm-up. Returns the exit code.
int runExchangeChild(const QString &kind, int count);
