#pragma once

#include <QString>
#include <QStringList>

class CommandLineCheck;
struct Invocation;

// The named rows of the parameter table, as get and set take them ("scale, mode,
// upload-interval, correction").
QString parameterNames();

// get PARAM and set PARAM VALUE: the row, named or by number, and for set the value its
// register is to hold, refused outside the row's range or finer than the register holds.
void readParameterArguments(CommandLineCheck &check, const QStringList &arguments, Invocation &inv);
