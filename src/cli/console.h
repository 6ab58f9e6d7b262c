#pragma once

#include <QString>

// Lines for standard output (results) and standard error (messages, frames, progress), in
// UTF-8, each flushed as written so that a pipe or a file sees it at once.
void printOut(const QString &line);
void printErr(const QString &line);
// A progress text that the next one overwrites; only where standard error is a terminal.
bool errIsTerminal();
void printProgress(const QString &text);
void clearProgress();
