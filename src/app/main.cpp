#include "app/command_line.h"
#include "app/fonts.h"
#include "app/frame_log.h"
#include "app/main_window.h"
#include "app/message_box_prompter.h"
#include "storage/program_data_dir.h"
#include "serial/qt_comm_control.h"

#include <QApplication>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // A frame log's reader may go away at any time (a pipe into head): its next write must
    // fail with EPIPE, which ends the log and nothing else, not raise the signal that ends
    // the program. The window writes to no other pipe.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // The desktop-file name lets a Wayland compositor match the window to its menu entry and icon.
    QApplication::setApplicationName(QString::fromLatin1(kProgramDataName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kProgramDataName));
    answerHelpOrVersion(argc, argv);
    QApplication app(argc, argv);
    const CommandLine options = parseCommandLine(app);
    if (!installWindowLanguage(options.language))
        std::fprintf(stderr, "kv4730-tool: the %s translation is missing from this build; showing %s\n",
                     qPrintable(languageTitle(options.language)), qPrintable(languageTitle(sourceLanguage())));
    installFontSubstitutes();

    const QString dataDir = programDataDir();
    QtCommControl comm(dataDir);
    FrameLog frameLog;
    startFrameLog(frameLog, options, comm);
    MessageBoxPrompter prompter;
    MainWindow window(comm, prompter, dataDir);
    prompter.setParent(&window);
    window.show();
    return app.exec();
}
