#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class CommandLineCheck;
struct Invocation;

// The named rows of the parameter table, as get and set take them ("scale, mode,
// upload-interval, correction").
QString parameterNames();

// get PARAM and set PARAM VALUE: the row, named or by number, and for set the value its
// register is to hold, refused outside the row's range or finer than the register holds.
void readParameterArguments(CommandLineCheck &check, const QStringList &arguments, Invocation &inv);

// The value a row's register is to hold, read from its text as the operator typed it, or why
// it is refused: outside the row's range, or finer than the register can hold.
std::optional<std::uint16_t> parameterValue(int row, const QString &text, QString *error);
