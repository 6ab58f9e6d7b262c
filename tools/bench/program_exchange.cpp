/*
 * Times single measurements made through the window's own button, on one event loop that also
 * serves the serial control. Each send restarts the watchdog, notes the time and clicks; the
 * receive handler takes the time once the value shows the decoded colour and queues the next send.
 * The first warmUp exchanges are run but not recorded.
 */
#include "program_exchange.h"

#include "sensor_child.h"

#include "operations/value_colour.h"
#include "ui_mainwindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

Run runProgramExchanges(const QString &programDir, int count, int warmUp, QString *error)
{
    const std::unique_ptr<BenchWindow> bench = startBenchWindow(programDir, error);
    if (!bench)
        return {};
    QtCommControl &comm = bench->comm;
    Ui::frmMain &ui = bench->window.ui();

    Run run;
    run.roundTrips.reserve(std::size_t(count));
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 sentAt = 0;
    int done = 0;
    double cpuAtStart = 0;

    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(5000);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        *error = QStringLiteral("no reply decoded within 5 s (exchange %1; boxes: %2)")
                     .arg(done + 1)
                     .arg(bench->prompter.texts().join(QStringLiteral(" | ")));
        run.roundTrips.clear();
        loop.exit(1);
    });

    const auto send = [&] {
        if (done == warmUp)
            cpuAtStart = processCpuSeconds();
        watchdog.start();
        sentAt = clock.nsecsElapsed();
        ui.comDoOnce->click();
    };
    // Connected after the window's own handler, so it runs once the reply is decoded.
    QObject::connect(&comm, &CommControl::OnComm, &loop, [&] {
        // Other events, and receives after which the value lacks the decoded colour, leave the
        // exchange open with the watchdog still running.
        if (comm.CommEvent() != CommControl::comEvReceive || textColour(ui.txtValue_0) != kDecodedColour)
            return;
        const qint64 roundTrip = clock.nsecsElapsed() - sentAt;
        // With warmUp 2 and count 3, the exchanges at done 0 and 1 are dropped, 2 to 4 are kept,
        // and done 5 ends the run.
        if (done++ >= warmUp)
            run.roundTrips.push_back(roundTrip);
        if (done == warmUp + count) {
            run.cpuSeconds = processCpuSeconds() - cpuAtStart;
            watchdog.stop();
            loop.quit();
            return;
        }
        QMetaObject::invokeMethod(&loop, send, Qt::QueuedConnection);
    });

    QMetaObject::invokeMethod(&loop, send, Qt::QueuedConnection);
    loop.exec();
    return run;
}
