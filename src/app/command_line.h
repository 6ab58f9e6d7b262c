#pragma once

#include <QString>

class CommControl;
class FrameLog;
class QCoreApplication;

#include "language/window_language.h"

struct CommandLine
{
    QString frameLogPath; // empty: no frame log
    QString language = sourceLanguage();
};

// Answers --help and --version, and ends the program, when the command line asks for either:
// before the window system is reached, so that both work on a terminal without a display.
void answerHelpOrVersion(int &argc, char **argv);

// --help, --version, --log-frames FILE and --lang with a language the window speaks (without
// it, the language the user's locale asks for). --help, --version, an option the program does not know and a language it
// does not speak print on the terminal and end the program, as QCommandLineParser::process does.
CommandLine parseCommandLine(const QCoreApplication &app);

// Opens the frame log the command line names, if any, and attaches it to comm. A file that
// cannot be opened is reported on stderr, and the program runs on without a log.
void startFrameLog(FrameLog &log, const CommandLine &options, CommControl &comm);
