// kv4730-completion-words: the word lists of kv4730-cli's bash completion, from the program's
// own tables, one NAME=words line each; packaging/fill_completion.cmake puts them into
// kv4730-cli.bash-completion.in, as help2man makes the manual page from --help.

#include "cli/command_line.h"
#include "cli/command_table.h"
#include "master/bus_rates.h"
#include "modbus/parameter_map.h"
#include "outputs/row_formats.h"

#include <cstdio>

namespace {

void print(const char *name, const QStringList &words)
{
    std::printf("%s=%s\n", name, qPrintable(words.join(u' ')));
}

} // namespace

int main()
{
    QStringList valued, flags;
    for (const QCommandLineOption &option : commandLineOptions()) {
        for (const QString &name : option.names())
            (option.valueName().isEmpty() ? flags : valued) += QLatin1String(name.size() == 1 ? "-" : "--") + name;
    }
    QStringList commands;
    for (const CliCommand &command : commandTable())
        commands += command.name;
    QStringList formats;
    for (const RowFormat &format : rowFormats())
        formats += QLatin1String(format.name);
    QStringList parameters;
    for (const ParameterRow &row : parameterRows()) {
        if (!row.name.empty())
            parameters += QString::fromUtf8(row.name.data(), qsizetype(row.name.size()));
    }
    for (int row = 0; row < ParameterRowCount; ++row)
        parameters += QString::number(row);
    QStringList scanRates{QStringLiteral("all")};
    for (const qint32 rate : sensorRates())
        scanRates += QString::number(rate);
    print("VALUED", valued);
    print("FLAGS", flags);
    print("COMMANDS", commands);
    print("FORMATS", formats);
    print("PARAMETERS", parameters);
    print("SCAN_RATES", scanRates);
    return 0;
}
