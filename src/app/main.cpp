#include "app/command_line.h"
#include "app/fonts.h"
#include "app/frame_log.h"
#include "app/main_window.h"
#include "app/message_box_prompter.h"
#include "serial/qt_comm_control.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    answerHelpOrVersion(argc, argv);
    QApplication app(argc, argv);
    const CommandLine options = parseCommandLine(app);
    installFontSubstitutes();

    // comm.set and the COMn links live beside the program.
    const QString programDir = QCoreApplication::applicationDirPath();
    QtCommControl comm(programDir);
    FrameLog frameLog;
    startFrameLog(frameLog, options, comm);
    MessageBoxPrompter prompter;
    MainWindow window(comm, prompter, programDir);
    prompter.setParent(&window);
    window.show();
    return app.exec();
}
