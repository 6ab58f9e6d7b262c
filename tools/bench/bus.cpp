// kv4730-cli on the virtual bus, each figure beside its reference from the same run: watch
// back to back against libmodbus back to back, scans of 1-247 against their floor where
// sensors answer as real ones do, and a watch of several stations with one silent against its
// interval.

#include "figures.h"
#include "scan_floor.h"
#include "sections.h"
#include "sensor_child.h"

#include "master/bus_rates.h"
#include "master/reply_deadline.h"
#include "modbus/line_timing.h"

#include <modbus.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr qint32 ScanBaud = 19200;
constexpr int ScanStation = 100;   // the one sensor of the scan of all rates
constexpr double WatchGoal = 0.95;

// The virtual bus as a child, its line held open from here, as a watch's line stays open.
struct Bus
{
    SensorChild child;
    int keeper = -1;

    bool start(const QStringList &arguments, QString *error)
    {
        if (!child.start(arguments, error))
            return false;
        keeper = ::open(QFile::encodeName(child.linkPath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (keeper < 0) {
            *error = QStringLiteral("cannot open %1").arg(child.linkPath());
            return false;
        }
        return true;
    }
    ~Bus()
    {
        if (keeper >= 0)
            ::close(keeper);
    }
};

struct CliResult
{
    bool ok = false;
    double ms = 0;      // the whole program run
    QStringList rows;   // standard output
};

CliResult runCli(const QStringList &arguments, QString *error)
{
    QProcess cli;
    cli.setProgram(besideBench("kv4730-cli"));
    cli.setArguments(arguments);
    QElapsedTimer clock;
    clock.start();
    cli.start();
    CliResult result;
    if (!cli.waitForFinished(300'000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        *error = QStringLiteral("kv4730-cli %1 failed (exit %2): %3")
                     .arg(arguments.join(u' ')).arg(cli.exitCode()).arg(QString::fromUtf8(cli.readAllStandardError()));
        return result;
    }
    result.ms = double(clock.nsecsElapsed()) / 1e6;
    result.rows = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    result.ok = true;
    return result;
}

qint64 rowTimeMs(const QString &row)
{
    return QDateTime::fromString(row.section(u',', 0, 0), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// libmodbus reading station 1 back to back on the device: exchanges per second, or a negative value.
double libmodbusRate(const QString &device, qint32 baud, int count, QString *error)
{
    modbus_t *context = modbus_new_rtu(device.toLocal8Bit().constData(), baud, 'N', 8, 1);
    if (!context || modbus_connect(context) != 0) {
        *error = QStringLiteral("libmodbus on %1: %2").arg(device, QString::fromLocal8Bit(modbus_strerror(errno)));
        if (context)
            modbus_free(context);
        return -1;
    }
    const double rate = ::libmodbusRate(context, count, error);
    modbus_close(context);
    modbus_free(context);
    if (rate < 0)
        *error = QStringLiteral("libmodbus read failed at %1 baud").arg(baud);
    return rate;
}

bool watchBackToBack(qint32 baud, int count, QString *error)
{
    Bus bus;
    if (!bus.start({"--baud", QString::number(baud)}, error))
        return false;
    const CliResult watch = runCli({"--port", bus.child.linkPath(), "--baud", QString::number(baud), "watch", "--interval", "0",
                                    "--count", QString::number(count + 1), "--csv"},
                                   error);
    if (!watch.ok || watch.rows.size() != count + 2)
        return false;
    // From the first reading's query to the last's: count exchanges, the start-up left out.
    const double cliRate = count * 1000.0 / double(rowTimeMs(watch.rows.last()) - rowTimeMs(watch.rows.at(1)));
    const double libRate = libmodbusRate(bus.child.linkPath(), baud, count, error);
    if (libRate < 0)
        return false;
    // What keeping the silence after each reply costs at the least: 8 + 3.5 + 7 characters
    // (request, the sensor's silence, reply) against the same and 3.5 more.
    const double exchangeNs = double(wireNs(baud, 15) + frameSilenceNs(baud));
    const double bound = exchangeNs / (exchangeNs + double(frameSilenceNs(baud)));
    std::printf("  %6d baud  %8.1f /s  %8.1f /s  %7.3f x   goal >= %.2f x: %s   (the silence kept: at most %.3f x)\n", baud,
                cliRate, libRate, cliRate / libRate, WatchGoal, cliRate / libRate >= WatchGoal ? "met" : "MISSED", bound);
    return true;
}

// One scan of stations 1-247 at each rate, the bus started with busOptions, whose sensors
// answer at lineBaud with these turnarounds (by station); false on failure.
bool scanAgainstFloor(const std::vector<qint32> &rates, qint32 lineBaud, const QStringList &busOptions,
                      const std::map<int, double> &turnaroundMs, QString *error)
{
    Bus bus;
    if (!bus.start(busOptions + QStringList{"--baud", QString::number(lineBaud), "--line-baud", QString::number(lineBaud)}, error))
        return false;
    QStringList list;
    double floorMs = 0;
    for (const qint32 rate : rates) {
        list << QString::number(rate);
        floorMs += scanFloorMs(rate, rate == lineBaud ? turnaroundMs : std::map<int, double>{});
    }
    const CliResult scan = runCli({"--port", bus.child.linkPath(), "--baud", QString::number(rates.front()), "scan", "--bauds",
                                   list.join(u',')},
                                  error);
    if (!scan.ok)
        return false;
    const QStringList found = scan.rows.filter(QRegularExpression(QStringLiteral("^\\d+ \\d+ \\d+ ")));
    QStringList sensors;
    for (const auto &[station, ms] : turnaroundMs)
        sensors << QStringLiteral("%1 (%2 ms)").arg(station).arg(ms);
    std::printf("  scan 1-247 at %s baud, sensors at %d baud: %s\n", qPrintable(list.join(QStringLiteral(", "))), lineBaud,
                qPrintable(sensors.join(QStringLiteral(", "))));
    std::printf("    found: %s\n", qPrintable(found.join(QStringLiteral("; "))));
    std::printf("  %-44s %9.0f ms\n", "kv4730-cli scan (whole program run)", scan.ms);
    std::printf("  %-44s %9.0f ms   per rate: each silent address its request + 5 ms, each sensor its\n"
                "  %-44s %9s      request, its turnaround and its reply\n", "floor", floorMs, "", "");
    std::printf("  %-44s %10.2f x   goal <= %.1f x: %s\n", "ratio scan / floor", scan.ms / floorMs, ScanGoal,
                scan.ms / floorMs <= ScanGoal ? "met" : "MISSED");
    if (found.size() != int(turnaroundMs.size()))
        std::printf("  FOUND %lld OF %zu SENSORS\n", static_cast<long long>(found.size()), turnaroundMs.size());
    return true;
}

bool watchWithASilentStation(QString *error)
{
    constexpr int IntervalMs = 100;
    constexpr int TimeoutMs = 20;
    constexpr int Rounds = 40;
    Bus bus;
    if (!bus.start({"--stations", "1-5", "--silent", "3", "--baud", QString::number(ScanBaud)}, error))
        return false;
    const CliResult watch = runCli({"--port", bus.child.linkPath(), "--baud", QString::number(ScanBaud), "--timeout",
                                    QString::number(TimeoutMs), "--retries", "0", "watch", "--station", "1-5", "--interval",
                                    QString::number(IntervalMs), "--count", QString::number(Rounds), "--csv"},
                                   error);
    if (!watch.ok)
        return false;
    std::vector<qint64> starts; // each round's first query, station 1's
    int silentAsked = 0;
    qint64 worstGapMs = 0;
    qint64 previous = -1;
    for (const QString &row : watch.rows.mid(1)) {
        const QString station = row.section(u',', 1, 1);
        if (station == QLatin1String("3"))
            ++silentAsked;
        if (station == QLatin1String("1")) {
            const qint64 t = rowTimeMs(row);
            starts.push_back(t);
            if (previous >= 0)
                worstGapMs = std::max(worstGapMs, t - previous);
            previous = t;
        }
    }
    qint64 worstLateMs = 0;
    for (std::size_t k = 0; k < starts.size(); ++k)
        worstLateMs = std::max(worstLateMs, starts[k] - (starts.front() + qint64(k) * IntervalMs));
    std::printf("  watch of stations 1-5 at %d baud, station 3 silent, --interval %d --timeout %d, %d rounds\n", ScanBaud,
                IntervalMs, TimeoutMs, Rounds);
    std::printf("  %-44s %9lld ms   (interval + one time-out: %d ms)\n", "longest time between station 1's readings",
                static_cast<long long>(worstGapMs), IntervalMs + TimeoutMs);
    std::printf("  %-44s %9lld ms   goal <= %d ms: %s\n", "latest round against its schedule", static_cast<long long>(worstLateMs),
                TimeoutMs, worstLateMs <= TimeoutMs ? "met" : "MISSED");
    std::printf("  %-44s %9d of %d\n", "rounds that asked the silent station", silentAsked, Rounds);
    return true;
}

bool busFigures(QString *error)
{
    std::printf("bus: kv4730-cli on the virtual bus, line timing on\n");
    std::printf("  watch --interval 0 against libmodbus back to back (exchanges per second, station 1)\n");
    if (!watchBackToBack(9600, 150, error) || !watchBackToBack(115200, 800, error))
        return false;
    // Five sensors of 3 to 150 ms, each at the address of its turnaround.
    const std::map<int, double> five{{3, 3}, {8, 8}, {25, 25}, {60, 60}, {150, 150}};
    QStringList busOptions{"--stations", "3,8,25,60,150"};
    for (const auto &[station, ms] : five)
        busOptions << "--turnaround" << QStringLiteral("%1:%2").arg(station).arg(ms);
    if (!scanAgainstFloor({ScanBaud}, ScanBaud, busOptions, five, error))
        return false;
    // One sensor at its default turnaround, 4 ms with jitter.
    if (!scanAgainstFloor(sensorRates(), 9600, {"--address", QString::number(ScanStation)}, {{ScanStation, 4.0}}, error))
        return false;
    return watchWithASilentStation(error);
}

} // namespace

int runBus(const Options &)
{
    QString error;
    return busFigures(&error) ? 0 : failed("bus", error);
}
