#include "tick_cost.h"

#include "latency_figures.h"
#include "sensor_child.h"

#include "app/fonts.h"
#include "ui_mainwindow.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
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
// With KV4730_BENCH_PAINTS set, the paint events of the stretch are counted on stderr.
[[gnu::noinline]] void measuredPolling(int ms)
{
    std::optional<PaintCounter> paints;
    if (qEnvironmentVariableIsSet("KV4730_BENCH_PAINTS")) {
        paints.emplace();
        QCoreApplication::instance()->installEventFilter(&*paints);
    }
    runEventsFor(ms);
}

} // namespace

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
    QtCommControl &comm = bench->comm;
    MainWindow &window = bench->window;
    Ui::frmMain &ui = window.ui();
    window.show();
    const QDeadlineTimer exposed(5000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !exposed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The first paint, and the lamps and lists settling, before anything is measured.
    runEventsFor(300);

    int ticks = 0;
    int replies = 0;
    QObject::connect(&window.Timer2(), &QTimer::timeout, &window, [&] { ++ticks; });
    QObject::connect(&comm, &CommControl::OnComm, &window, [&] {
        if (comm.CommEvent() == CommControl::comEvReceive)
            ++replies;
    });
    ui.txtTimerSet->setText(QStringLiteral("50"));
    ui.cmdOneM->click();
    // One second to settle into the rhythm of the ticks and replies.
    runEventsFor(1000);

    const int ticksAtStart = ticks;
    const int repliesAtStart = replies;
    const double cpuAtStart = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    measuredPolling(seconds * 1000);
    cost.cpuSeconds = processCpuSeconds() - cpuAtStart;
    cost.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    cost.ticks = ticks - ticksAtStart;
    cost.replies = replies - repliesAtStart;
    ui.cmdStopOnce->click();
    if (!bench->prompter.boxes.isEmpty())
        cost.error = bench->prompter.texts().join(QStringLiteral(" | "));
    else if (cost.ticks == 0)
        cost.error = QStringLiteral("the loop did not tick");
    return cost;
}
