#include "trend_cost.h"

#include "latency_figures.h"

#include "app/main_window.h"
#include "app/trend_view.h"
#include "serial/prompter.h"
#include "serial/qt_comm_control.h"
#include "ui_mainwindow.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>
#include <cstdio>

namespace {

class SilentPrompter : public Prompter
{
public:
    void message(const QString &text, const QString &, Icon) override { messages.append(text); }
    QStringList messages;
};

class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// Instructions this thread retires, user and kernel: unlike CPU time, the count does not
// grow when other work on the machine competes for caches and cores. Unavailable (-1) where
// the kernel refuses performance counters.
class InstructionCounter
{
public:
    InstructionCounter()
    {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        m_fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    double read() const
    {
        long long count = 0;
        if (m_fd < 0 || ::read(m_fd, &count, sizeof count) != sizeof count)
            return -1;
        return double(count);
    }

private:
    int m_fd = -1;
};

struct TickRun
{
    double cpuUsPerTick = 0;
    double instructionsPerTick = -1;
    int ticks = 0;
    int replies = 0;
    int trendPaints = 0;
    QString error;
};

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Readings as polling at 50 ms would have left them, ending now: a slow swing of the light.
void prefill(TrendView &trend, int readings)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 step = std::max<qint64>(1, TrendRing::kSpanMs / readings);
    qint64 at = now - step * readings;
    trend.setClock([&at] { return at; });
    for (int i = 0; i < readings; ++i, at += step)
        trend.reading(1, std::uint16_t(600 + 200 * std::sin(i / 300.0) + (i % 7)));
    trend.setClock({});
}

// trendReadings < 0: the window without a trend.
TickRun pollAt50ms(const QString &programDir, int ticks, int trendReadings)
{
    constexpr int kWarmUp = 10;
    TickRun run;
    QtCommControl comm(programDir);
    SilentPrompter prompter;
    MainWindow window(comm, prompter, programDir);
    Ui::frmMain &ui = window.ui();
    if (!comm.PortOpen()) {
        run.error = QStringLiteral("the program did not open COM4 at start-up");
        return run;
    }
    TrendView *trend = window.findChild<TrendView *>();
    PaintCounter paints;
    if (trendReadings < 0) {
        delete trend;
        trend = nullptr;
    } else {
        trend->installEventFilter(&paints);
        if (trendReadings > 0)
            prefill(*trend, trendReadings);
    }
    window.show();

    QEventLoop loop;
    int seen = 0;
    double cpuAtStart = 0;
    int paintsAtStart = 0;
    InstructionCounter instructions;
    double instructionsAtStart = 0;
    QObject::connect(&comm, &CommControl::OnComm, &loop, [&] {
        if (comm.CommEvent() == CommControl::comEvReceive && seen >= kWarmUp)
            ++run.replies;
    });
    QObject::connect(&window.Timer2(), &QTimer::timeout, &loop, [&] {
        ++seen;
        if (seen == kWarmUp) {
            cpuAtStart = processCpuSeconds();
            instructionsAtStart = instructions.read();
            paintsAtStart = paints.paints;
        } else if (seen == kWarmUp + ticks) {
            run.cpuUsPerTick = (processCpuSeconds() - cpuAtStart) * 1e6 / ticks;
            if (instructionsAtStart >= 0)
                run.instructionsPerTick = (instructions.read() - instructionsAtStart) / ticks;
            run.ticks = ticks;
            run.trendPaints = paints.paints - paintsAtStart;
            ui.cmdStopOnce->click();
            loop.quit();
        }
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        run.error = QStringLiteral("the loop did not tick %1 times (boxes: %2)")
                        .arg(ticks)
                        .arg(prompter.messages.join(QStringLiteral(" | ")));
        loop.quit();
    });
    watchdog.start(50 * (ticks + kWarmUp) * 3 + 5000);

    ui.txtTimerSet->setText(QStringLiteral("50"));
    ui.cmdOneM->click();
    loop.exec();
    // The last reply may still be on its way: let it land before the window goes.
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();
    return run;
}

} // namespace

int printTrendCost(const QString &programDir, int ticks)
{
    const long before = residentKiB();
    TrendRing ring;
    const long allocated = residentKiB();
    for (int i = 0; i < 2 * int(TrendRing::kCapacity); ++i)
        ring.addReading(i, 1, std::uint16_t(i));
    const long filled = residentKiB();

    QFile commSet(programDir + QStringLiteral("/comm.set"));
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("4,9600\r\n") != 8) {
        std::fprintf(stderr, "kv4730-bench: cannot write %s\n", qPrintable(commSet.fileName()));
        return 1;
    }
    commSet.close();

    struct Variant
    {
        const char *name;
        int readings;
    };
    const Variant variants[] = {{"without the trend", -1},
                                {"with the trend, 12 000 readings", 12'000},
                                {"with the trend, full ring 100 000", int(TrendRing::kCapacity)}};
    // The variants take turns, and each figure is the median of its rounds: other work on the
    // machine then weighs on all three alike.
    constexpr int kRounds = 5;
    std::vector<double> cpu[3];
    std::vector<double> ins[3];
    TickRun last[3];
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 3; ++i) {
            last[i] = pollAt50ms(programDir, ticks, variants[i].readings);
            if (!last[i].error.isEmpty()) {
                std::fprintf(stderr, "kv4730-bench: trend, %s: %s\n", variants[i].name, qPrintable(last[i].error));
                return 1;
            }
            cpu[i].push_back(last[i].cpuUsPerTick);
            ins[i].push_back(last[i].instructionsPerTick);
        }
    }
    double median[3];
    double insMedian[3];
    for (int i = 0; i < 3; ++i) {
        std::sort(cpu[i].begin(), cpu[i].end());
        median[i] = cpu[i][kRounds / 2];
        std::sort(ins[i].begin(), ins[i].end());
        insMedian[i] = ins[i][kRounds / 2];
    }

    std::printf("\nkv4730-bench: the live trend, polling at 50 ms on the virtual sensor, window shown (%s);\n"
                "  median of %d rounds of %d ticks, the variants in turn\n",
                qPrintable(QGuiApplication::platformName()), kRounds, ticks);
    std::printf("  %-36s %14s %14s %14s %10s\n", "", "CPU per tick", "lowest", "highest", "vs without");
    for (int i = 0; i < 3; ++i) {
        std::printf("  %-36s %11.1f us %11.1f us %11.1f us %+9.1f %%\n", variants[i].name, median[i], cpu[i].front(),
                    cpu[i].back(), (median[i] / median[0] - 1) * 100);
    }
    if (insMedian[0] > 0) {
        std::printf("  %-36s %14s %10s\n", "instructions retired (this thread)", "per tick", "vs without");
        for (int i = 0; i < 3; ++i)
            std::printf("  %-36s %14.0f %+9.1f %%\n", variants[i].name, insMedian[i], (insMedian[i] / insMedian[0] - 1) * 100);
    }
    std::printf("  each round: %d replies decoded, %d trend paints\n", last[1].replies,
                last[1].trendPaints);

    std::printf("  ring bound: %lld entries x %zu B = %.2f MiB, allocated once; resident growth: %.2f MiB on "
                "allocating, %.2f MiB after %d readings\n",
                static_cast<long long>(ring.capacity()), sizeof(TrendEntry), double(ring.bytesAllocated()) / 1048576.0,
                double(allocated - before) / 1024.0, double(filled - before) / 1024.0, 2 * int(TrendRing::kCapacity));
    return 0;
}
