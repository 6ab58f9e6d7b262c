#pragma once

#include "cli/invocation.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct ParsedCommandLine
{
    std::optional<Invocation> invocation;
    int exitCode = 0;      // when there is no invocation: 0 after --help or --version, else 2
    QString output;        // help or version text (standard output)
    QString error;         // what is wrong with the command line (standard error)
};

ParsedCommandLine parseCommandLine(const QStringList &arguments);

// Every option parseCommandLine knows, --help and --version first, in the order --help lists
// them.
QList<QCommandLineOption> commandLineOptions();

// Each option whose value is one of a few words (CliOption::choices), --name and its words, in
// the order --help lists them.
QList<std::pair<QString, QStringList>> optionChoices();
