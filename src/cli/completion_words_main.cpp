// kv4730-completion-words: the word lists of kv4730-cli's bash completion, from the program's
// own tables, one NAME=words line each; packaging/fill_completion.cmake puts them into
// kv4730-cli.bash-completion.in, as help2man makes the manual page from --help.

#include "cli/command_line.h"
#include "cli/command_table.h"
#include "modbus/parameter_map.h"

#include <cstdio>

namespace {

void print(const char *name, const QStringList &words)
{
    std::printf("%s=%s\n", name, qPrintable(words.join(u' ')));
}

// A bash associative array's entries: [key]='word word' ...; keys and words are the program's
// own names, which hold no quote.
QStringList entries(const QList<std::pair<QString, QStringList>> &lists)
{
    QStringList entries;
    for (const auto &[key, words] : lists)
        entries += QStringLiteral("[%1]='%2'").arg(key, words.join(u' '));
    return entries;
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
    QStringList parameters;
    // The values of a parameter that takes a few whole numbers, and no codes (set mode 1|2).
    QList<std::pair<QString, QStringList>> parameterValues;
    for (const ParameterRow &row : parameterRows()) {
        if (row.name.empty())
            continue;
        const QString name = QString::fromUtf8(row.name.data(), qsizetype(row.name.size()));
        parameters += name;
        if (row.decimals == 0 && row.codes.empty() && row.maximum - row.minimum < 10) {
            QStringList values;
            for (int value = int(row.minimum); value <= int(row.maximum); ++value)
                values += QString::number(value);
            parameterValues.append({name, values});
        }
    }
    for (int row = 0; row < ParameterRowCount; ++row)
        parameters += QString::number(row);
    print("VALUED", valued);
    print("FLAGS", flags);
    print("COMMANDS", commands);
    print("CHOICES", entries(optionChoices()));
    print("PARAMETERS", parameters);
    print("PARAMETER_VALUES", entries(parameterValues));
    return 0;
}
