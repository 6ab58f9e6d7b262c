#include "held_box_flood.h"

#include "latency_figures.h"
#include "sensor_child.h"

#include "support/byte_values.h"
#include "support/pty_pair.h"
#include "ui_mainwindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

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
    const std::unique_ptr<BenchWindow> bench = startBenchWindow(dir.path(), error);
    if (!bench)
        return false;
    MainWindow &window = bench->window;
    window.show();
    Ui::frmMain &ui = window.ui();

    QEventLoop loop;
    QElapsedTimer sinceClosed;
    long residentBefore = 0;
    // The box stays open for as long as onShow runs, as an operator's box stays open while the
    // event loop runs inside it; it closes as onShow returns.
    bench->prompter.onShow = [&] {
        resetPeakResident();
        residentBefore = statusKiB("VmRSS");
        QElapsedTimer streaming;
        streaming.start();
        figures->streamed = line.stream(bytes, allByteValues());
        figures->streamS = double(streaming.nsecsElapsed()) / 1e9;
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
