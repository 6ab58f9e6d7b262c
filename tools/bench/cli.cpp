// kv4730-cli's two figures: its read beside libmodbus's modbus_read_registers on the same
// sensor in the same run, and its scan of stations 1-247 beside its floor where a sensor
// answers as real ones do.

#include "figures.h"
#include "libmodbus_client.h"
#include "scan_floor.h"
#include "sections.h"
#include "sensor_child.h"

#include "master/frame_trace.h"
#include "master/modbus_master.h"
#include "master/reply_deadline.h"
#include "modbus/line_timing.h"
#include "serial/serial_line.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr qint32 ReadBaud = 9600;
constexpr qint32 ScanBaud = 19200;
constexpr int WarmUp = 20;
constexpr int Blocks = 10;

// count timed calls of once after the warm-up. Both masters leave the line silent for 3.5
// characters before each request, as Modbus RTU asks, outside the time and CPU measured: the
// figure is the exchange itself. The silence spins rather than sleeps, so that neither
// exchange starts by waking a sleeping CPU.
bool timed(int count, const std::function<bool()> &once, Run *into)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < WarmUp + count; ++i) {
        const qint64 silentUntil = clock.nsecsElapsed() + frameSilenceNs(ReadBaud) + 100'000;
        while (clock.nsecsElapsed() < silentUntil) {
        }
        const double cpuBefore = processCpuSeconds();
        const qint64 sentAt = clock.nsecsElapsed();
        if (!once())
            return false;
        if (i >= WarmUp) {
            into->roundTrips.push_back(clock.nsecsElapsed() - sentAt);
            into->cpuSeconds += processCpuSeconds() - cpuBefore;
        }
    }
    return true;
}

bool cliReads(const QString &device, int count, Run *into, QString *error)
{
    SerialLine line;
    QString detail;
    if (line.open(device, ReadBaud, &detail) != SerialLine::OpenFailure::None) {
        *error = QStringLiteral("cannot open %1: %2").arg(device, detail);
        return false;
    }
    const FrameTrace quiet(false);
    ModbusMaster master(line, ReplyDeadline{ReadBaud}, quiet);
    const RequestFrame query = MeasurementRequest(1, 0x03, 0x00, 0x01);
    return timed(count, [&] {
        if (master.exchange(query, 5000, 0).outcome == Exchange::Outcome::Answer)
            return true;
        *error = QStringLiteral("kv4730-cli's read got no answer");
        return false;
    }, into);
}

bool libmodbusReads(const QString &device, int count, Run *into, QString *error)
{
    LibmodbusClient client(device, error);
    return client.connected() && timed(count, [&] { return client.readMeasurement(error); }, into);
}

// The whole program run; its elapsed time in ms, or a negative value with the reason.
double scanMs(QString *found, QString *error)
{
    SensorChild sensor;
    // At station 100, with its default turnaround.
    if (!sensor.start({QStringLiteral("--address"), QStringLiteral("100"), QStringLiteral("--baud"), QString::number(ScanBaud)}, error))
        return -1;
    QProcess scan;
    scan.setProgram(besideBench("kv4730-cli"));
    scan.setArguments({QStringLiteral("--port"), sensor.linkPath(), QStringLiteral("--baud"), QString::number(ScanBaud),
                       QStringLiteral("scan")});
    QElapsedTimer clock;
    clock.start();
    scan.start();
    if (!scan.waitForFinished(120'000) || scan.exitStatus() != QProcess::NormalExit || scan.exitCode() != 0) {
        *error = QStringLiteral("kv4730-cli scan failed (exit %1): %2")
                     .arg(scan.exitCode())
                     .arg(QString::fromUtf8(scan.readAllStandardError()));
        return -1;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    *found = QString::fromUtf8(scan.readAllStandardOutput().trimmed());
    return ms;
}

} // namespace

int runCli(const Options &options)
{
    SensorChild sensor;
    QString error;
    Run cli, libmodbus;
    bool ok = sensor.start({}, &error);
    // In alternating blocks (the port is locked while one side holds it), so that a machine
    // that gets busier or quieter during the run weighs on both alike.
    for (int block = 0; ok && block < Blocks; ++block) {
        const int blockCount = options.count / Blocks + (block < options.count % Blocks ? 1 : 0);
        ok = blockCount == 0
            || (cliReads(sensor.linkPath(), blockCount, &cli, &error)
                && libmodbusReads(sensor.linkPath(), blockCount, &libmodbus, &error));
    }
    QString found;
    const double scan = ok ? scanMs(&found, &error) : -1;
    if (scan < 0)
        return failed("cli", error);

    std::printf("cli: kv4730-cli's read, %d exchanges each (01 03 00 00 00 01 -> 1 register), virtual sensor\n"
                "  at %d baud answering at once, 3.5 characters of silence before each request\n",
                options.count, ReadBaud);
    printComparison("kv4730-cli read (ModbusMaster)", cli, "libmodbus modbus_read_registers", libmodbus,
                    "ratio kv4730-cli / libmodbus");
    std::printf("  goal: median within 1.1 x\n");

    // Each silent address its request and 5 ms; the sensor its request, its 4 ms and its reply.
    const double floorMs = scanFloorMs(ScanBaud, {{100, 4.0}});
    std::printf("  scan 1-247 at %d baud, sensor with line timing at station 100 (found: %s)\n", ScanBaud,
                found.isEmpty() ? "none" : qPrintable(found));
    std::printf("  %-36s %10.0f ms\n", "kv4730-cli scan (whole program run)", scan);
    std::printf("  %-36s %10.0f ms   246 x (request on the wire + 5 ms) + the sensor's exchange\n", "floor", floorMs);
    std::printf("  %-36s %11.2f x   goal <= %.1f x\n", "ratio scan / floor", scan / floorMs, ScanGoal);
    return 0;
}
