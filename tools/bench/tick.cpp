// The window's polling tick at 50 ms beside the floor program's, on the virtual sensor with
// the timing of a 9600-baud line: the CPU this process spends per tick, each shown on the
// platform the bench runs on (Xvfb: QT_QPA_PLATFORM=xcb xvfb-run -a). The two take turns
// for a few rounds, a fresh window each round; each figure is the median of its rounds, and
// the ratio the median of the rounds' own ratios: other work on the machine then weighs on
// both sides of a ratio alike.

#include "bench_window.h"
#include "figures.h"
#include "floor_program.h"
#include "polling.h"
#include "sections.h"
#include "sensor_child.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

[[gnu::noinline]] Stretch floorRound(const QString &device, int seconds, QString *error)
{
    FloorProgram floor(device);
    if (!floor.isOpen()) {
        *error = QStringLiteral("the floor program cannot open %1").arg(device);
        return {};
    }
    showSettled(floor);
    floor.timer().start();
    const Stretch stretch = measuredPolling(floor.timer(), [&] { return floor.replies(); }, seconds);
    floor.timer().stop();
    runEventsFor(100);
    return stretch;
}

} // namespace

int runTick(const Options &options)
{
    SensorChild sensor;
    QString error;
    if (!sensor.start({QStringLiteral("--baud"), QStringLiteral("9600")}, &error))
        return failed("tick", error);
    std::vector<double> window, floor, ratio;
    Stretch lastWindow, lastFloor;
    for (int round = 0; round < options.rounds; ++round) {
        lastWindow = windowRound(sensor.directory(), options.seconds, &error);
        if (error.isEmpty())
            lastFloor = floorRound(sensor.linkPath(), options.seconds, &error);
        if (!error.isEmpty() || lastWindow.replies == 0 || lastFloor.replies == 0)
            return failed("tick", error.isEmpty() ? QStringLiteral("no replies while polling") : error);
        window.push_back(lastWindow.msPerTick());
        floor.push_back(lastFloor.msPerTick());
        ratio.push_back(window.back() / floor.back());
    }
    std::printf("tick: polling at 50 ms, sensor at 9600 baud, platform %s; CPU of this process per tick,\n"
                "  median of %d rounds of %d s taken in turn\n",
                qPrintable(QGuiApplication::platformName()), options.rounds, options.seconds);
    std::printf("  %-44s %8.3f ms   (last round: %d ticks, %d replies)\n", "program (window, QtCommControl)",
                median(window), lastWindow.ticks, lastWindow.replies);
    std::printf("  %-44s %8.3f ms   (last round: %d ticks, %d replies)\n",
                "floor (QSerialPort, QLabel, QPlainTextEdit)", median(floor), lastFloor.ticks, lastFloor.replies);
    std::printf("  %-44s %9.2f x   (rounds: %.2f to %.2f x)  goal <= 1.1 x\n", "ratio program / floor, median of rounds",
                median(ratio), *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
    return 0;
}
