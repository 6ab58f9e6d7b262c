#include "held_box_flood.h"

#include "app/main_window.h"
#include "serial/prompter.h"
#include "serial/qt_comm_control.h"
#include "support/byte_values.h"
#include "support/pty_pair.h"
#include "ui_mainwindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// A box that stays open for as long as its action runs, as an operator's box stays open
// while the event loop runs inside it.
class HoldingPrompter : public Prompter
{
public:
    void message(const QString &, const QString &, Icon) override
    {
        if (whileOpen)
            whileOpen();
        if (closed)
            closed();
    }
    std::function<void()> whileOpen;
    std::function<void()> closed;
};

// A field of /proc/self/status, in KiB; -1 when it cannot be read.
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Makes VmHWM start again from the present resident set (Linux 4.0 and later).
void resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

} // namespace

bool runHeldBoxFlood(qint64 bytes, HeldBoxFigures *figures, QString *error)
{
    QTemporaryDir dir;
    PtyPair line;
    if (!dir.isValid() || !line.isOpen() || !QFile::link(line.slavePath(), dir.filePath(QStringLiteral("COM4")))) {
        *error = QStringLiteral("no pseudo-terminal linked as COM4");
        return false;
    }
    QFile commSet(dir.filePath(QStringLiteral("comm.set")));
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("4,9600\r\n") != 8) {
        *error = QStringLiteral("cannot write %1").arg(commSet.fileName());
        return false;
    }
    commSet.close();

    QtCommControl comm(dir.path());
    HoldingPrompter prompter;
    MainWindow window(comm, prompter, dir.path());
    window.show();
    Ui::frmMain &ui = window.ui();
    if (!comm.PortOpen()) {
        *error = QStringLiteral("the program did not open COM4 at start-up");
        return false;
    }

    QEventLoop loop;
    QElapsedTimer sinceClosed;
    long residentBefore = 0;
    prompter.whileOpen = [&] {
        resetPeakResident();
        residentBefore = statusKiB("VmRSS");
        QElapsedTimer streaming;
        streaming.start();
        figures->streamed = line.stream(bytes, allByteValues());
        figures->streamS = double(streaming.nsecsElapsed()) / 1e9;
    };
    prompter.closed = [&] {
        sinceClosed.start();
        QTimer::singleShot(0, &loop, [&] {
            figures->firstAnswerS = double(sinceClosed.nsecsElapsed()) / 1e9;
            figures->peakGrowthMiB = double(statusKiB("VmHWM") - residentBefore) / 1024.0;
            loop.quit();
        });
    };

    // The window's first layout and paint belong to neither figure.
    QCoreApplication::processEvents();
    ui.txtStationID->setText(QStringLiteral("abc"));
    QTimer::singleShot(0, ui.comDoOnce, &QAbstractButton::click);
    loop.exec();

    figures->shownCharacters = ui.txtState->toPlainText().size();
    figures->eventsCounted = window.state().EventCount;
    return true;
}
