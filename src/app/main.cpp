#include "app/fonts.h"
#include "app/main_window.h"
#include "app/message_box_prompter.h"
#include "serial/qt_comm_control.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installFontSubstitutes();

    // comm.set and the COMn links live beside the program.
    const QString programDir = QCoreApplication::applicationDirPath();
    QtCommControl comm(programDir);
    MessageBoxPrompter prompter;
    MainWindow window(comm, prompter, programDir);
    prompter.setParent(&window);
    window.show();
    return app.exec();
}
