#pragma once

#include <QStringList>

// The whole run of kv4730-cli for its arguments: parse, check, open the line, run the
// command; returns the exit code.
int runCli(const QStringList &arguments);
