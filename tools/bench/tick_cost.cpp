#include "tick_cost.h"

#include "latency_figures.h"
#include "sensor_child.h"

#include "app/fonts.h"
#include "ui_mainwindow.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QMap>
#include <QPaintEvent>

#include <cstdio>
#include <optional>

namespace {

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the paint events of each widget, with the bounding box of their regions.
class PaintCounter : public QObject
{
public:
    ~PaintCounter() override
    {
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            std::fprintf(stderr, "%6d  %s\n", it.value(), qPrintable(it.key()));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRect box = static_cast<QPaintEvent *>(event)->region().boundingRect();
            ++m_counts[QStringLiteral("%1 %2 in %3, %4 x %5")
                           .arg(QString::fromLatin1(watched->metaObject()->className()), watched->objectName(),
                                watched->parent() ? watched->parent()->objectName() : QString())
                           .arg(box.width())
                           .arg(box.height())];
        }
        return false;
    }

private:
    QMap<QString, int> m_counts;
};

// Its own function, so that a profiler can collect this stretch alone:
// valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measuredPolling*'
// kv4730-bench --lean-tick-child S
[[gnu::noinline]] int measuredPolling(QEventLoop &loop)
{
    return loop.exec();
}

} // namespace

TickCost pollAt50ms(BenchWindow &bench, const PollRule &rule)
{
    TickCost cost;
    Ui::frmMain &ui = bench.window.ui();
    QEventLoop loop;
    int ticks = 0;
    int replies = 0;
    // The ticks the present stage waits for (the warm-up's, then a measured stretch's), and the
    // count of ticks that ends it.
    int awaited = rule.warmUpTicks;
    int quitAt = awaited;
    QObject::connect(&bench.window.Timer2(), &QTimer::timeout, &loop, [&] {
        if (++ticks == quitAt)
            loop.quit();
    });
    QObject::connect(&bench.comm, &CommControl::OnComm, &loop, [&] {
        if (bench.comm.CommEvent() == CommControl::comEvReceive)
            ++replies;
    });
    // Three times the ticks' own time, and 5 s more: a loop that stops ticking ends the run.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    watchdog.start(150 * (rule.warmUpTicks + rule.ticks) + 1000 * rule.seconds + 5000);

    ui.txtTimerSet->setText(QStringLiteral("50"));
    ui.cmdOneM->click();
    bool ticked = loop.exec() == 0;
    if (ticked) {
        const int ticksAtStart = ticks;
        const int repliesAtStart = replies;
        if (rule.ticks > 0) {
            awaited = rule.ticks;
            quitAt = ticks + rule.ticks;
        } else {
            QTimer::singleShot(rule.seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        }
        if (rule.filter)
            rule.watched->installEventFilter(rule.filter);
        const double cpuAtStart = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        ticked = measuredPolling(loop) == 0;
        cost.cpuSeconds = processCpuSeconds() - cpuAtStart;
        cost.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        cost.ticks = ticks - ticksAtStart;
        cost.replies = replies - repliesAtStart;
        if (rule.filter)
            rule.watched->removeEventFilter(rule.filter);
    }
    ui.cmdStopOnce->click();
    // The last reply may still be on its way: let it land before the window goes.
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();

    const QString boxes = bench.prompter.texts().join(QStringLiteral(" | "));
    if (!ticked)
        cost.error = QStringLiteral("the loop did not tick %1 times (boxes: %2)").arg(awaited).arg(boxes);
    else if (!boxes.isEmpty())
        cost.error = boxes;
    else if (cost.ticks == 0)
        cost.error = QStringLiteral("the loop did not tick");
    return cost;
}

TickCost measureTickCost(int seconds)
{
    TickCost cost;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        cost.error = QStringLiteral("no temporary directory");
        return cost;
    }
    SensorChild sensor(besideBench("kv4730-sim"), dir.path());
    if (!sensor.start({QStringLiteral("--lux"), QStringLiteral("500"), QStringLiteral("--baud"), QStringLiteral("9600")},
                      &cost.error))
        return cost;

    installFontSubstitutes();
    const std::unique_ptr<BenchWindow> bench = startBenchWindow(dir.path(), &cost.error);
    if (!bench)
        return cost;
    MainWindow &window = bench->window;
    window.show();
    const QDeadlineTimer exposed(5000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !exposed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The first paint, and the lamps and lists settling, before anything is measured.
    runEventsFor(300);

    // Twenty ticks, one second, to settle into the rhythm of the ticks and replies.
    PollRule rule{.warmUpTicks = 20, .seconds = seconds};
    // With KV4730_BENCH_PAINTS set, the paint events of the measured stretch are counted on stderr.
    std::optional<PaintCounter> paints;
    if (qEnvironmentVariableIsSet("KV4730_BENCH_PAINTS")) {
        paints.emplace();
        rule.filter = &*paints;
        rule.watched = QCoreApplication::instance();
    }
    return pollAt50ms(*bench, rule);
}
