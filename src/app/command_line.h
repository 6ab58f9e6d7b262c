#pragma once

#include <QString>

class CommControl;
class FrameLog;
class QCoreApplication;

struct CommandLine
{
    QString frameLogPath; // empty: no frame log
};

// Answers --help and --version, and ends the program, when the command line asks for either:
// before the window system is reached, so that both work on a terminal without a display.
void answerHelpOrVersion(int &argc, char **argv);

// --help, --version and --log-frames FILE. --help, --version and an option the program does
// not know print on the terminal and end the program, as QCommandLineParser::process does.
CommandLine parseCommandLine(const QCoreApplication &app);

// Opens the frame log the command line names, if any, and attaches it to comm. A file that
// cannot be opened is reported on stderr, and the program runs on without a log.
void startFrameLog(FrameLog &log, const CommandLine &options, CommControl &comm);
