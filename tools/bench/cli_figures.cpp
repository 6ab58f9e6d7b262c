#include "cli_figures.h"

#include "latency_figures.h"
#include "libmodbus_exchange.h"
#include "sensor_child.h"

#include "master/frame_trace.h"
#include "master/reply_deadline.h"
#include "modbus/line_timing.h"
#include "master/modbus_master.h"
#include "serial/serial_line.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qint32 ReadBaud = 9600;
constexpr int WarmUp = 20;
constexpr double ReadGoal = 1.1;
constexpr double ScanGoal = 1.3;
constexpr qint32 ScanBaud = 19200;
constexpr int Blocks = 10;

// Both masters leave the line silent for 3.5 characters before each request, as Modbus RTU
// asks, outside the time and CPU measured: the figure is the exchange itself. The gap spins
// rather than sleeps, so that neither exchange starts by waking a sleeping CPU.
void frameGap()
{
    QElapsedTimer gap;
    gap.start();
    while (gap.nsecsElapsed() < frameSilenceNs(ReadBaud) + 100'000) {
    }
}

// count timed calls of `once` after the warm-up, each after the silence a request needs.
template <typename Exchange>
Run timed(int count, Exchange once)
{
    Run run;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < WarmUp + count; ++i) {
        frameGap();
        const double cpuBefore = processCpuSeconds();
        const qint64 sentAt = clock.nsecsElapsed();
        if (!once(i))
            return {};
        if (i >= WarmUp) {
            run.roundTrips.push_back(clock.nsecsElapsed() - sentAt);
            run.cpuSeconds += processCpuSeconds() - cpuBefore;
        }
    }
    return run;
}

Run cliReads(const QString &device, int count, QString *error)
{
    SerialLine line;
    QString detail;
    if (line.open(device, ReadBaud, &detail) != SerialLine::OpenFailure::None) {
        *error = QStringLiteral("kv4730-cli's line: cannot open %1: %2").arg(device, detail);
        return {};
    }
    const FrameTrace quiet(false);
    ModbusMaster master(line, ReplyDeadline{ReadBaud}, quiet);
    const RequestFrame query = MeasurementRequest(1, 0x03, 0x00, 0x01);

    return timed(count, [&](int i) {
        if (master.exchange(query, 5000, 0).outcome == Exchange::Outcome::Answer)
            return true;
        *error = QStringLiteral("kv4730-cli's read (exchange %1) got no answer").arg(i + 1);
        return false;
    });
}

Run libmodbusReads(const QString &device, int count, QString *error)
{
    LibmodbusClient client(device, error);
    if (!client.connected())
        return {};
    return timed(count, [&](int i) { return client.readMeasurement(i, error); });
}

} // namespace

bool printCliFigures(int count, QString *error)
{
    QTemporaryDir readDir;
    SensorChild readSensor(besideBench("kv4730-sim"), readDir.path());
    if (!readSensor.start({QStringLiteral("--lux"), QStringLiteral("500")}, error))
        return false;
    // In alternating blocks (the port is locked while one side holds it), so that a machine
    // that gets busier or quieter during the run weighs on both alike.
    Run cli;
    Run libmodbus;
    for (int block = 0; block < Blocks; ++block) {
        const int blockCount = count / Blocks + (block < count % Blocks ? 1 : 0);
        // Fewer exchanges than blocks leave the last blocks empty; an empty part would read as a failure.
        if (blockCount == 0)
            continue;
        for (auto [reads, into] : {std::pair{&cliReads, &cli}, std::pair{&libmodbusReads, &libmodbus}}) {
            const Run part = reads(readSensor.linkPath(), blockCount, error);
            if (part.roundTrips.empty())
                return false;
            into->roundTrips.insert(into->roundTrips.end(), part.roundTrips.begin(), part.roundTrips.end());
            into->cpuSeconds += part.cpuSeconds;
        }
    }
    const Figures c = figuresOf(cli);
    const Figures m = figuresOf(libmodbus);

    // The scan: the real program, one station answering (100), 246 silent.
    QTemporaryDir scanDir;
    SensorChild scanSensor(besideBench("kv4730-sim"), scanDir.path());
    // At station 100: the sensor looks for a newly opened line only every 20 ms, and would not
    // hear the first probes.
    if (!scanSensor.start({QStringLiteral("--address"), QStringLiteral("100"), QStringLiteral("--lux"), QStringLiteral("500"),
                           QStringLiteral("--baud"), QString::number(ScanBaud)}, error))
        return false;
    QProcess scan;
    scan.setProgram(besideBench("kv4730-cli"));
    scan.setArguments({QStringLiteral("--port"), scanSensor.linkPath(), QStringLiteral("--baud"), QString::number(ScanBaud),
                       QStringLiteral("scan")});
    QElapsedTimer scanClock;
    scanClock.start();
    scan.start();
    if (!scan.waitForFinished(120'000) || scan.exitStatus() != QProcess::NormalExit || scan.exitCode() != 0) {
        *error = QStringLiteral("kv4730-cli scan failed (exit %1): %2").arg(scan.exitCode()).arg(QString::fromUtf8(scan.readAllStandardError()));
        return false;
    }
    const double scanMs = double(scanClock.nsecsElapsed()) / 1e6;
    const QByteArray found = scan.readAllStandardOutput().trimmed();
    // What a station costs the line at the least: its request on the wire and the silence after it.
    const ReplyDeadline line{ScanBaud};
    const double requestMs = double(wireNs(ScanBaud, 8)) / 1e6;
    const double silentMs = double(frameSilenceNs(ScanBaud)) / 1e6;
    const double floorMs = 247.0 * double(line.lineFloorNs(8)) / 1e6;

    std::printf("kv4730-cli\n");
    std::printf("  read round trip, %d exchanges each (01 03 00 00 00 01 -> 1 register), virtual sensor on a\n"
                "  pseudo-terminal at %d baud, no line timing, 3.5 characters of silence before each request\n",
                count, ReadBaud);
    std::printf("  %-36s %13s %13s %13s\n", "", "median", "99th pct", "CPU/1000");
    printFiguresRow("kv4730-cli read (ModbusMaster)", c);
    printFiguresRow("libmodbus modbus_read_registers", m);
    const double readRatio = c.medianUs / m.medianUs;
    std::printf("  %-36s %11.2f x  %11.2f x  %11.2f x   goal (median) <= %.1f x: %s\n", "ratio kv4730-cli / libmodbus",
                readRatio, c.p99Us / m.p99Us, c.cpuMsPer1000 / m.cpuMsPer1000, ReadGoal, readRatio <= ReadGoal ? "met" : "MISSED");
    std::printf("\n  scan 1-247 at %d baud, virtual sensor with line timing at station 100 (found: %s)\n", ScanBaud,
                found.isEmpty() ? "none" : found.constData());
    std::printf("  %-36s %10.0f ms\n", "kv4730-cli scan (whole program run)", scanMs);
    std::printf("  %-36s %10.0f ms   (247 x (%.2f ms request on the wire + %.2f ms silence))\n",
                "floor", floorMs, requestMs, silentMs);
    const double scanRatio = scanMs / floorMs;
    std::printf("  %-36s %11.2f x   goal <= %.1f x: %s\n", "ratio scan / floor", scanRatio, ScanGoal,
                scanRatio <= ScanGoal ? "met" : "MISSED");
    return true;
}
