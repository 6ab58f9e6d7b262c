// The costs that grow with the trend's ring, each beside its reference from the same run:
// "导出CSV…" of a full ring beside a plain localtime_r + snprintf writer of the same bytes; the
// polling tick with a full ring beside the tick without the trend; and the tick with
// --log-frames beside the tick without it. The whole-tick figures scatter by several percent
// from round to round on a shared machine, more than the goals allow, so each also comes as
// the trend's or the log's own work per tick, timed apart, against the tick without them.

#include "bench_window.h"
#include "figures.h"
#include "polling.h"
#include "sections.h"
#include "sensor_child.h"

#include "app/frame_log.h"
#include "serial/fake_comm_control.h"
#include "storage/file_replacement.h"
#include "trend/trend_csv.h"
#include "trend/trend_view.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 ReadingMs = 50;
constexpr int ExportRounds = 5;

// A full ring's worth of readings 50 ms apart up to now, a slow swing of the light.
void fill(const std::function<void(qint64, std::uint16_t)> &add)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 count = TrendRing::kCapacity;
    for (qint64 i = 0; i < count; ++i)
        add(now - (count - i) * ReadingMs, std::uint16_t(600 + 200 * std::sin(double(i) / 300) + double(i % 7)));
}

// The reference: each line through localtime_r and snprintf, gathered in a 64 KiB buffer
// written with write(2), the bytes "导出CSV…" writes.
bool plainCsv(const TrendRing &ring, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    static char buffer[64 * 1024];
    std::size_t used = std::size_t(std::snprintf(buffer, sizeof buffer, "time,station,lux\r\n"));
    bool ok = true;
    for (qsizetype i = 0; i < ring.size() && ok; ++i) {
        const TrendEntry &e = ring.at(i);
        if (e.kind == TrendEntry::Gap)
            continue;
        const std::time_t seconds = std::time_t(e.atMs / 1000);
        std::tm local{};
        localtime_r(&seconds, &local);
        const long offset = local.tm_gmtoff / 60;
        const long minutes = offset < 0 ? -offset : offset;
        used += std::size_t(std::snprintf(buffer + used, sizeof buffer - used,
                                          "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld,%u,%u\r\n",
                                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                          local.tm_min, local.tm_sec, int(e.atMs % 1000), offset < 0 ? '-' : '+',
                                          minutes / 60, minutes % 60, unsigned(e.station), unsigned(e.lux)));
        if (used > sizeof buffer - 64) {
            ok = ::write(fd, buffer, used) == ssize_t(used);
            used = 0;
        }
    }
    ok = ok && (used == 0 || ::write(fd, buffer, used) == ssize_t(used));
    return ::close(fd) == 0 && ok;
}

struct Export
{
    double cpuMs = 0;
    double peakMiB = 0; // growth of the resident set's peak while writing
};

// The peak resident set restarts from the present one (Linux: clear_refs 5).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

Export timed(const std::function<bool()> &write, bool *ok)
{
    resetPeak();
    const long before = statusKiB("VmRSS");
    const double start = processCpuSeconds();
    *ok = write() && *ok;
    Export e;
    e.cpuMs = (processCpuSeconds() - start) * 1000;
    e.peakMiB = double(statusKiB("VmHWM") - before) / 1024;
    return e;
}

int exportSection(const QString &dir)
{
    TrendRing ring;
    fill([&ring](qint64 at, std::uint16_t lux) { ring.addReading(at, 1, lux); });
    const QString ours = dir + QStringLiteral("/ours.csv");
    const QString plain = dir + QStringLiteral("/plain.csv");
    const QString whole = dir + QStringLiteral("/whole.csv");
    std::vector<double> oursMs, plainMs, wholeMs, oursMiB, plainMiB, wholeMiB;
    bool ok = true;
    for (int round = 0; round < ExportRounds; ++round) {
        const Export o = timed([&] { return writeTrendCsv(ours, ring); }, &ok);
        const Export p = timed([&] { return plainCsv(ring, plain); }, &ok);
        // The file made whole in memory first, as the export once was: what the peak shows.
        const Export w = timed([&] { return replaceFileWhole(whole, trendCsv(ring)); }, &ok);
        wholeMs.push_back(w.cpuMs);
        wholeMiB.push_back(w.peakMiB);
        oursMs.push_back(o.cpuMs);
        plainMs.push_back(p.cpuMs);
        oursMiB.push_back(o.peakMiB);
        plainMiB.push_back(p.peakMiB);
    }
    QFile a(ours), b(plain);
    if (!ok || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
        return failed("trend", QStringLiteral("the two CSV writers did not write the same bytes"));
    const double o = median(oursMs), p = median(plainMs);
    std::printf("  导出CSV… of %lld readings (%.1f MB), CPU, median of %d:\n", static_cast<long long>(ring.size()),
                double(QFile(ours).size()) / 1e6, ExportRounds);
    std::printf("    %-44s %8.1f ms   peak resident set +%.0f KiB\n", "the program (into a new file, synced, renamed)",
                o, median(oursMiB) * 1024);
    std::printf("    %-44s %8.1f ms   peak resident set +%.0f KiB\n", "plain localtime_r + snprintf writer", p,
                median(plainMiB) * 1024);
    std::printf("    %-44s %8.1f ms   peak resident set +%.0f KiB\n", "the same bytes made whole in memory first",
                median(wholeMs), median(wholeMiB) * 1024);
    std::printf("    %-44s %8.2f x    goal <= 1.5 x, memory bounded by a 64 KiB buffer\n", "ratio, program / plain",
                o / p);
    return 0;
}

// The trend's own CPU: its paint events, and the readings it takes.
class PaintClock : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        // The paint, through the widget's own handler: the view's ground painter (the window's
        // filter) runs on the event only through the filters' chain, so it is run too.
        QCoreApplication::sendEvent(watched, event);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        seconds += double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
        ++paints;
        m_inside = false;
        return true;
    }
    double seconds = 0;
    int paints = 0;

private:
    bool m_inside = false;
};

} // namespace

int runTrend(const Options &options)
{
    std::printf("trend: the costs that grow with the trend's ring, platform %s\n",
                qPrintable(QGuiApplication::platformName()));
    {
        QTemporaryDir dir;
        if (const int status = exportSection(dir.path()); status != 0)
            return status;
    }

    // The light as a real sensor sees it, changing with every reading: each one repaints the
    // statistics row's latest figure.
    SensorChild sensor(true);
    QString error;
    if (!sensor.start({QStringLiteral("--baud"), QStringLiteral("9600")}, &error))
        return failed("trend", error);
    const QString dir = sensor.directory();
    const QString logPath = QDir(dir).filePath(QStringLiteral("frames.log"));
    std::vector<double> bare, trend, logged, trendRatio, logRatio;
    double trendCpu = 0;
    int trendTicks = 0, trendPaints = 0;
    for (int round = 0; round < options.rounds && error.isEmpty(); ++round) {
        PaintClock clock;
        FrameLog log;
        const std::function<void(BenchWindow &)> prepare[3] = {
            [](BenchWindow &w) { delete w.window.findChild<TrendView *>(); },
            [&clock](BenchWindow &w) {
                TrendView *view = w.window.findChild<TrendView *>();
                qint64 at = 0;
                view->setClock([&at] { return at; });
                fill([&](qint64 when, std::uint16_t lux) {
                    at = when;
                    view->reading(1, lux);
                });
                view->setClock({});
                view->installEventFilter(&clock);
            },
            [&](BenchWindow &w) {
                delete w.window.findChild<TrendView *>();
                QString why;
                if (!log.open(logPath, &why))
                    error = why;
                log.attach(w.comm);
            },
        };
        // The three take turns in a rotating order: none is always the first or the last of a
        // round.
        Stretch stretches[3];
        for (int i = 0; i < 3 && error.isEmpty(); ++i) {
            const int variant = (round + i) % 3;
            stretches[variant] = windowRound(dir, options.seconds, &error, prepare[variant]);
        }
        const Stretch &b = stretches[0], &t = stretches[1], &l = stretches[2];
        // The clock counts from the window's start, the warm-up's ticks included.
        const int clockedTicks = t.ticks + WarmUpTicks;
        if (!error.isEmpty())
            break;
        if (b.replies == 0 || t.replies == 0 || l.replies == 0)
            return failed("trend", QStringLiteral("no replies while polling"));
        bare.push_back(b.msPerTick());
        trend.push_back(t.msPerTick());
        logged.push_back(l.msPerTick());
        trendRatio.push_back(trend.back() / bare.back());
        logRatio.push_back(logged.back() / bare.back());
        trendCpu += clock.seconds;
        trendTicks += clockedTicks;
        trendPaints += clock.paints;
    }
    if (!error.isEmpty())
        return failed("trend", error);

    // The frame log's own work per tick: its two lines (TX, RX) through the window's path.
    FakeCommControl comm;
    FrameLog direct;
    QString why;
    if (!direct.open(QDir(dir).filePath(QStringLiteral("direct.log")), &why))
        return failed("trend", why);
    direct.attach(comm);
    const QByteArray tx = QByteArray::fromHex("010300000001840A");
    const QByteArray rx = QByteArray::fromHex("01030201F4B853");
    constexpr int Ticks = 10'000;
    const double start = processCpuSeconds();
    for (int i = 0; i < Ticks; ++i) {
        emit comm.bytesSent(tx);
        emit comm.bytesRead(rx);
    }
    const double logMsPerTick = (processCpuSeconds() - start) * 1000 / Ticks;
    // What the file system asks of one line's write(2) when the lines come a tick apart, as they
    // do, against lines written back to back: each write of a line that is to be in the file at
    // once changes the file's modification time, which ext4 journals every time.
    const QByteArray line = QByteArrayLiteral("2026-12-31T09:30:18.123+08:00 TX 01 03 00 00 00 01 84 0A\n");
    const int fd = ::open(QFile::encodeName(QDir(dir).filePath(QStringLiteral("writes.log"))).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    double spaced = 0;
    constexpr int Writes = 40;
    for (int i = 0; i < Writes && fd >= 0; ++i) {
        runEventsFor(25);
        const double before = processCpuSeconds();
        if (::write(fd, line.constData(), std::size_t(line.size())) != line.size())
            break;
        spaced += processCpuSeconds() - before;
    }
    const double backToBackStart = processCpuSeconds();
    for (int i = 0; i < Writes && fd >= 0; ++i) {
        if (::write(fd, line.constData(), std::size_t(line.size())) != line.size())
            break;
    }
    const double backToBack = processCpuSeconds() - backToBackStart;
    if (fd >= 0)
        ::close(fd);

    const double b = median(bare);
    const double trendMsPerTick = trendCpu * 1000 / std::max(1, trendTicks);
    std::printf("  polling at 50 ms, sensor at 9600 baud, its light changing; CPU of this process per tick,\n"
                "  median of %d rounds of %d s taken in turn (ratios: the median of the rounds' own)\n",
                options.rounds, options.seconds);
    std::printf("    %-44s %8.3f ms\n", "without the trend", b);
    std::printf("    %-44s %8.3f ms   %+6.1f %%\n", "with the trend, a full ring of 100 000", median(trend),
                (median(trendRatio) - 1) * 100);
    std::printf("    %-44s %8.3f ms   %+6.1f %%\n", "without the trend, with --log-frames", median(logged),
                (median(logRatio) - 1) * 100);
    std::printf("  the same timed apart, against the tick without them:\n");
    std::printf("    %-44s %8.3f ms   %6.2f %%   goal <= 5 %%  (%.2f paint events a tick)\n",
                "the trend's paints, full ring", trendMsPerTick, trendMsPerTick / b * 100,
                double(trendPaints) / std::max(1, trendTicks));
    // The loop wrote its lines back to back; at a tick's spacing each write costs what the
    // spaced writes did.
    const double spacedLogMs = logMsPerTick + 2 * (spaced - backToBack) * 1000 / Writes;
    std::printf("    %-44s %8.3f ms   %6.2f %%   goal <= 1 %%  (lines back to back)\n", "the frame log's two lines",
                logMsPerTick, logMsPerTick / b * 100);
    std::printf("    %-44s %8.3f ms   %6.2f %%   (one write(2) %.1f us a tick apart, %.1f us back to back)\n",
                "the same, each written a tick apart", spacedLogMs, spacedLogMs / b * 100, spaced * 1e6 / Writes,
                backToBack * 1e6 / Writes);
    return 0;
}
