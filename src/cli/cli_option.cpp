/*
 * Connects options on the command line with fields of the Invocation. Each builder pairs a
 * QCommandLineOption with a function that later reads the parsed value through a CommandLineCheck.
 * Faults go to that check, which keeps the first, so the readers can all be run in turn and the
 * error looked at once at the end.
 */
#include "cli/cli_option.h"

#include "cli/invocation.h"
#include "modbus/number_text.h"

#include <QCommandLineParser>

#include <cmath>

std::optional<qint64> wholeNumber(const QString &text, Range range)
{
    // 2.5 fails the comparison with its floor, as does a NaN, which equals nothing. The range is
    // tested before the cast, so the cast cannot overflow.
    const std::optional<double> value = readNumber(text.toStdString());
    if (!value || *value != std::floor(*value) || *value < double(range.minimum) || *value > double(range.maximum))
        return std::nullopt;
    return qint64(*value);
}

bool CommandLineCheck::isSet(const QString &name) const
{
    return m_parser.isSet(name);
}

QString CommandLineCheck::value(const QString &name) const
{
    return m_parser.value(name);
}

QStringList CommandLineCheck::values(const QString &name) const
{
    return m_parser.values(name);
}

void CommandLineCheck::number(const QString &name, Range range, int &value)
{
    // The value also keeps its default once an earlier fault is recorded.
    if (!m_parser.isSet(name) || !m_error.isEmpty())
        return;
    const QString text = m_parser.value(name);
    const std::optional<qint64> number = wholeNumber(text, range);
    // The operator's text is inserted last, so a "%1" typed in it is not taken for a placeholder.
    if (!number)
        return fail(QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                        .arg(name).arg(range.minimum).arg(range.maximum).arg(text));
    value = int(*number);
}

void CommandLineCheck::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
}

CliOption numberOption(const QString &name, const QString &description, const QString &valueName, Range range,
                       int Invocation::*field)
{
    // The name, range and field are captured by copy because the function runs long after this
    // call has returned.
    return {QCommandLineOption(name, description, valueName),
            [name, range, field](CommandLineCheck &check, Invocation &inv) { check.number(name, range, inv.*field); }};
}

CliOption valueOption(const QString &name, const QString &description, const QString &valueName, ValueReader read)
{
    return {QCommandLineOption(name, description, valueName),
            [name, read](CommandLineCheck &check, Invocation &inv) {
                if (!check.isSet(name))
                    return;
                // Runs even after an earlier fault; fail then ignores the new one.
                if (const QString error = read(check.value(name), check, inv); !error.isEmpty())
                    check.fail(error);
            }};
}

CliOption flagOption(const QString &name, const QString &description, bool Invocation::*field)
{
    // Written in both cases: a flag not given sets the field to false.
    return {QCommandLineOption(name, description),
            [name, field](CommandLineCheck &check, Invocation &inv) { inv.*field = check.isSet(name); }};
}
