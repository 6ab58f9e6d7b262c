/*
 * Prints what the trend costs in three separate measurements. The ring's memory is sampled first,
 * before a window exists; then three variants of the window poll in turn, each in a fresh window;
 * last, single pictures are painted in a loop. The report joins the last two: the paints counted
 * per tick, times the cost of one paint, give the trend's share of a tick. One sensor process and
 * one temporary directory serve all the windows.
 */
#include "trend_cost.h"

#include "latency_figures.h"
#include "sensor_child.h"
#include "tick_cost.h"

#include "trend/trend_view.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Pictures of the whole trend, and repaints of its statistics row alone.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(const TrendView *trend) : m_trend(trend) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // A paint counts as a row only if its bounding rectangle lies wholly inside the
            // statistics row; one that reaches a pixel beyond it counts as a picture.
            if (m_trend->statisticsRow().contains(static_cast<QPaintEvent *>(event)->rect()))
                ++rows;
            else
                ++pictures;
        }
        // Returning false passes the event on, so the widget still paints while it is counted.
        return false;
    }
    int pictures = 0;
    int rows = 0;

private:
    // Not owned. In the variant without a trend this points to a deleted widget, which is harmless
    // only because the filter is not installed there.
    const TrendView *m_trend;
};

struct TickRun
{
    TickCost tick;
    int trendPictures = 0;
    int trendRows = 0;
};

// Readings spread evenly over the 10 minutes before now (at 12 000, what polling at 50 ms
// leaves), a slow swing of the light.
void prefill(TrendView &trend, int readings)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // 12 000 readings over 600 000 ms are 50 ms apart, and 100 000 are 6 ms apart. The count must
    // be above 0, as it divides.
    const qint64 step = std::max<qint64>(1, TrendRing::kSpanMs / readings);
    qint64 at = now - step * readings;
    // reading() is given no time, so the clock is made to return the time of the reading being
    // added; it sees each step because it refers to the local variable.
    trend.setClock([&at] { return at; });
    for (int i = 0; i < readings; ++i, at += step)
        trend.reading(1, std::uint16_t(600 + 200 * std::sin(i / 300.0) + (i % 7)));
    // The clock refers to a local variable and must be replaced before this returns.
    trend.setClock({});
}

// CPU time of one picture of the trend in the shown window, holding readings, or of its
// statistics row alone: a figure that the other work on the machine disturbs less than a whole
// tick's.
double paintCpuUs(const QString &programDir, int readings, bool rowOnly = false)
{
    BenchWindow bench(programDir);
    TrendView *trend = bench.window.findChild<TrendView *>();
    prefill(*trend, readings);
    bench.window.show();
    // Lets the window show and do its first painting before the CPU time is read.
    QCoreApplication::processEvents();
    constexpr int kPictures = 200;
    // repaint() paints at once, where update() would merge the requests into one. With 200
    // pictures, 0.2 s of CPU is 1000 us for each.
    const double start = processCpuSeconds();
    const QRect area = rowOnly ? trend->statisticsRow() : trend->rect();
    for (int i = 0; i < kPictures; ++i)
        trend->repaint(area);
    return (processCpuSeconds() - start) * 1e6 / kPictures;
}

// ticks polled at 50 ms after 10 to warm up; trendReadings < 0: the window without a trend.
TickRun pollVariant(const QString &programDir, int ticks, int trendReadings)
{
    TickRun run;
    const std::unique_ptr<BenchWindow> bench = startBenchWindow(programDir, &run.tick.error);
    if (!bench)
        return run;
    TrendView *trend = bench->window.findChild<TrendView *>();
    PaintCounter paints(trend);
    PollRule rule{.warmUpTicks = 10, .ticks = ticks};
    if (trendReadings < 0) {
        // Deleted before the window is shown. The rule keeps no filter, so both paint counts stay
        // 0.
        delete trend;
    } else {
        rule.filter = &paints;
        rule.watched = trend;
        // With 0 the trend stays in the window but starts empty.
        if (trendReadings > 0)
            prefill(*trend, trendReadings);
    }
    bench->window.show();

    run.tick = pollAt50ms(*bench, rule);
    // The polling installs the counter after the warm-up, so these counts cover the same ticks as
    // the CPU time.
    run.trendPictures = paints.pictures;
    run.trendRows = paints.rows;
    return run;
}

} // namespace

// ticks must be above 0: it divides several figures, and a rule with 0 ticks would end by seconds
// instead.
int printTrendCost(int ticks)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "kv4730-bench: no temporary directory\n");
        return 1;
    }
    const QString programDir = dir.path();
    SensorChild sensor(besideBench("kv4730-sim"), programDir);
    QString error;
    if (!sensor.start({QStringLiteral("--lux"), QStringLiteral("500")}, &error)) {
        std::fprintf(stderr, "kv4730-bench: trend: %s\n", qPrintable(error));
        return 1;
    }

    // These samples come before any window is opened, so that the growth is the ring's and not
    // that of widgets or fonts.
    const long before = statusKiB("VmRSS");
    TrendRing ring;
    const long allocated = statusKiB("VmRSS");
    // Twice the capacity, so the second half shows whether a full ring still grows. The light
    // value simply wraps at 65536.
    for (int i = 0; i < 2 * int(TrendRing::kCapacity); ++i)
        ring.addReading(i, 1, std::uint16_t(i));
    const long filled = statusKiB("VmRSS");

    if (!writeCommSet(programDir, &error)) {
        std::fprintf(stderr, "kv4730-bench: %s\n", qPrintable(error));
        return 1;
    }

    struct Variant
    {
        const char *name;
        // Handed to pollVariant as its trendReadings, where -1 removes the trend.
        int readings;
    };
    const Variant variants[] = {{"without the trend", -1},
                                {"with the trend, 12 000 readings", 12'000},
                                {"with the trend, full ring 100 000", int(TrendRing::kCapacity)}};
    // The variants take turns, and each figure is the median of its rounds: other work on the
    // machine then weighs on all three alike.
    constexpr int kRounds = 5;
    std::vector<double> cpu[3];
    // Keeps the final round only; the paint and reply counts in the report come from it, while the
    // CPU figures use every round.
    TickRun last[3];
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 3; ++i) {
            last[i] = pollVariant(programDir, ticks, variants[i].readings);
            // One failed round ends the whole measurement before any figure is printed.
            if (!last[i].tick.error.isEmpty()) {
                std::fprintf(stderr, "kv4730-bench: trend, %s: %s\n", variants[i].name, qPrintable(last[i].tick.error));
                return 1;
            }
            cpu[i].push_back(last[i].tick.cpuSeconds * 1e6 / ticks);
        }
    }
    double middle[3];
    for (int i = 0; i < 3; ++i)
        middle[i] = median(cpu[i]);

    std::printf("kv4730-bench: the live trend, polling at 50 ms on the virtual sensor, window shown (%s);\n"
                "  median of %d rounds of %d ticks, the variants in turn\n",
                qPrintable(QGuiApplication::platformName()), kRounds, ticks);
    std::printf("  %-36s %14s %14s %14s %10s\n", "", "CPU per tick", "lowest", "highest", "vs without");
    for (int i = 0; i < 3; ++i) {
        const auto [lowest, highest] = std::minmax_element(cpu[i].begin(), cpu[i].end());
        // The first variant is the base: 1050 us against 1000 us prints as +5.0 %.
        std::printf("  %-36s %11.1f us %11.1f us %11.1f us %+9.1f %%\n", variants[i].name, middle[i], *lowest, *highest,
                    (middle[i] / middle[0] - 1) * 100);
    }
    std::printf("  each round: %d replies decoded, %d pictures of the trend, %d of its statistics row alone\n",
                last[1].tick.replies, last[1].trendPictures, last[1].trendRows);
    const double paint12k = paintCpuUs(programDir, 12'000);
    const double paint100k = paintCpuUs(programDir, int(TrendRing::kCapacity));
    const double row = paintCpuUs(programDir, int(TrendRing::kCapacity), true);
    const double picturesPerTick = double(last[1].trendPictures) / ticks;
    const double rowsPerTick = double(last[1].trendRows) / ticks;
    // With 0.25 pictures of 800 us and 0.75 rows of 40 us per tick this is 200 + 30 = 230 us, or
    // 23 % of a 1000 us tick.
    const double perTick12k = paint12k * picturesPerTick + row * rowsPerTick;
    // Uses the paint rates counted with 12 000 readings, so only the cost of a picture differs
    // from the line above.
    const double perTick100k = paint100k * picturesPerTick + row * rowsPerTick;
    std::printf("  one picture of the trend: %.1f us with 12 000 readings, %.1f us with 100 000; its statistics\n"
                "  row alone %.1f us; at %.2f pictures and %.2f rows per tick that is %.1f us and %.1f us per tick,\n"
                "  %.1f %% and %.1f %% of the tick without the trend\n",
                paint12k, paint100k, row, picturesPerTick, rowsPerTick, perTick12k, perTick100k,
                perTick12k / middle[0] * 100, perTick100k / middle[0] * 100);

    std::printf("  ring bound: %lld entries x %zu B = %.2f MiB, allocated once; resident growth: %.2f MiB on "
                "allocating, %.2f MiB after %d readings\n",
                static_cast<long long>(ring.capacity()), sizeof(TrendEntry), double(ring.bytesAllocated()) / 1048576.0,
                double(allocated - before) / 1024.0, double(filled - before) / 1024.0, 2 * int(TrendRing::kCapacity));
    return 0;
}
