// The round trip of one measurement exchange (01 03 00 00 00 01 -> one register) on the
// virtual sensor: through the program's window, serial control and request/reply cycle, then
// through libmodbus on the same sensor in the same run.

#include "bench_window.h"
#include "figures.h"
#include "libmodbus_client.h"
#include "sections.h"
#include "sensor_child.h"

#include "operations/value_colour.h"
#include "ui_mainwindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int WarmUp = 20;

// Each exchange a click on "单次", ending when the receive handler has decoded the reply (the
// lux box turned black); the next click follows once the event loop has run again, as an
// operator's would.
Run programExchanges(const QString &dir, int count, QString *error)
{
    const std::unique_ptr<BenchWindow> bench = startBenchWindow(dir, error);
    if (!bench)
        return {};
    Ui::frmMain &ui = bench->window.ui();

    Run run;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 sentAt = 0;
    int done = 0;
    double cpuAtStart = 0;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        *error = QStringLiteral("no reply decoded within 5 s (boxes: %1)").arg(bench->boxes.texts());
        loop.exit(1);
    });
    const auto send = [&] {
        if (done == WarmUp)
            cpuAtStart = processCpuSeconds();
        watchdog.start(5000);
        sentAt = clock.nsecsElapsed();
        ui.comDoOnce->click();
    };
    // Connected after the window's own handler, so it runs once the reply is decoded.
    QObject::connect(&bench->comm, &CommControl::OnComm, &loop, [&] {
        if (bench->comm.CommEvent() != CommControl::comEvReceive || textColour(ui.txtValue_0) != kDecodedColour)
            return;
        if (done++ >= WarmUp)
            run.roundTrips.push_back(clock.nsecsElapsed() - sentAt);
        if (done < WarmUp + count) {
            QMetaObject::invokeMethod(&loop, send, Qt::QueuedConnection);
            return;
        }
        run.cpuSeconds = processCpuSeconds() - cpuAtStart;
        watchdog.stop();
        loop.quit();
    });
    QMetaObject::invokeMethod(&loop, send, Qt::QueuedConnection);
    if (loop.exec() != 0)
        return {};
    return run;
}

Run libmodbusExchanges(const QString &device, int count, QString *error)
{
    LibmodbusClient client(device, error);
    if (!client.connected())
        return {};
    Run run;
    QElapsedTimer clock;
    clock.start();
    double cpuAtStart = 0;
    for (int i = 0; i < WarmUp + count; ++i) {
        if (i == WarmUp)
            cpuAtStart = processCpuSeconds();
        const qint64 sentAt = clock.nsecsElapsed();
        if (!client.readMeasurement(error))
            return {};
        if (i >= WarmUp)
            run.roundTrips.push_back(clock.nsecsElapsed() - sentAt);
    }
    run.cpuSeconds = processCpuSeconds() - cpuAtStart;
    return run;
}

} // namespace

int runExchanges(const Options &options)
{
    SensorChild sensor;
    QString error;
    if (!sensor.start(options.baud > 0 ? QStringList{QStringLiteral("--baud"), QString::number(options.baud)}
                                       : QStringList{},
                      &error))
        return failed("exchanges", error);
    // One after the other: the port is locked while one side holds it.
    const Run program = programExchanges(sensor.directory(), options.count, &error);
    const Run libmodbus = program.roundTrips.empty() ? Run{} : libmodbusExchanges(sensor.linkPath(), options.count, &error);
    if (libmodbus.roundTrips.empty())
        return failed("exchanges", error);

    std::printf("exchanges: %d measurement exchanges each (01 03 00 00 00 01 -> 1 register) on the virtual\n"
                "  sensor, %s; each starts when the last was decoded\n",
                options.count,
                options.baud > 0 ? qPrintable(QStringLiteral("with the timing of %1 baud").arg(options.baud))
                                 : "answering at once");
    printComparison("program (window, QtCommControl)", program, "libmodbus modbus_read_registers", libmodbus,
                    "ratio program / libmodbus");
    std::printf("  round trip: request sent to value decoded; CPU/1000: this process's per 1000 exchanges\n");
    return 0;
}
