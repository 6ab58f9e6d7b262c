#pragma once

#include <QString>

// Lines for standard output (results) and standard error (messages, frames, progress), in
// UTF-8, each flushed as written so that a pipe or a file sees it at once.
//
// Results that did not reach standard output (a full disk, a closed descriptor, a pipe whose
// reader left while SIGPIPE is ignored) are lost readings: printOut says so, and once one line
// failed no further line is written.
[[nodiscard]] bool printOut(const QString &line);
// Flushes standard output; false when anything written to it so far was refused.
[[nodiscard]] bool finishOut();
// Says why standard output failed, on standard error; returns ExitOutput.
int reportOutputFailure();

void printErr(const QString &line);
// A progress text that the next one overwrites; only where standard error is a terminal.
bool errIsTerminal();
void printProgress(const QString &text);
void clearProgress();
