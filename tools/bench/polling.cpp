/*
 * Times the window's polling from inside its own process. windowRound opens a window, counts its
 * receive events and clicks polling on at 50 ms; measuredPolling then runs a local event loop,
 * first through the warm-up ticks and then for the timed stretch, and returns the differences. The
 * timer must already be running, since the warm-up ends only on its ticks.
 */
#include "polling.h"

#include "bench_window.h"
#include "figures.h"

#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QWindow>

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void showSettled(QWidget &widget)
{
    widget.show();
    const QDeadlineTimer exposed(5000);
    // The native window handle can be null at first, hence the first test. After 5 s the wait
    // gives up and the round goes on.
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && !exposed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    runEventsFor(300);
}

[[gnu::noinline]] Stretch measuredPolling(const QTimer &timer, const std::function<int()> &replies, int seconds)
{
    QEventLoop loop;
    int ticks = 0;
    // The count equals WarmUpTicks just once, so later ticks keep counting without ending the
    // timed loop.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (++ticks == WarmUpTicks)
            loop.quit();
    });
    loop.exec();
    // Both counters start negated and get their end values added: 20 ticks here and 100 at the end
    // leave 80.
    Stretch stretch{.ticks = -ticks, .replies = -replies()};
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const double cpuAtStart = processCpuSeconds();
    loop.exec();
    stretch.cpuSeconds = processCpuSeconds() - cpuAtStart;
    stretch.ticks += ticks;
    stretch.replies += replies();
    return stretch;
}

// Not inlined: a profile of measuredPolling then tells the window's rounds from the floor
// program's by caller.
[[gnu::noinline]] Stretch windowRound(const QString &dir, int seconds, QString *error)
{
    const std::unique_ptr<BenchWindow> bench = startBenchWindow(dir, error);
    if (!bench)
        return {};
    Ui::frmMain &ui = bench->window.ui();
    int replies = 0;
    QObject::connect(&bench->comm, &CommControl::OnComm, &bench->window, [&] {
        if (bench->comm.CommEvent() == CommControl::comEvReceive)
            ++replies;
    });
    showSettled(bench->window);
    ui.txtTimerSet->setText(QStringLiteral("50"));
    ui.cmdOneM->click();
    const Stretch stretch = measuredPolling(bench->window.Timer2(), [&] { return replies; }, seconds);
    ui.cmdStopOnce->click();
    // The last reply may still be on its way: let it land before the window goes.
    runEventsFor(100);
    if (!bench->boxes.texts().isEmpty())
        *error = bench->boxes.texts();
    return stretch;
}
