#pragma once

#include "cli/cli_option.h"

#include <QList>
#include <QString>
#include <QStringList>

struct Session;

// One command of kv4730-cli: all that the command line, --help and the run know of it. A new
// command is a row of commandTable() and its run function, declared in commands.h; its own
// options' values are fields of Invocation.
struct CliCommand
{
    QString name;
    QStringList arguments;    // the names of its arguments, each required, in order
    QString summary;          // its text in --help's list of commands; a line break goes on below
    QList<CliOption> options; // the options that belong to it alone; --help names it before each
    // Reads its arguments into the invocation and checks what its options must agree on, after
    // every option was read; null for a command with nothing to check.
    void (*check)(CommandLineCheck &check, const QStringList &arguments, Invocation &inv);
    // On the open line: prints the results and messages, returns the exit code.
    int (*run)(const Session &session);
    // What the run ends with on standard error: the bus health of every station asked (watch),
    // or of those that gave bytes and a line for the silent ones (scan); and --stats-json.
    enum class Health { None, EveryStation, StationsHeard };
    Health health = Health::None;
    // --station takes a list ("1,5,12-14") rather than one station.
    bool stationList = false;
};

// Every command, in the order --help lists them.
const QList<CliCommand> &commandTable();
