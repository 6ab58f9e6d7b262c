// What grows with the trend's ring: "导出CSV…" of a full ring beside a plain localtime_r +
// snprintf writer of the same bytes, from the same run.

#include "figures.h"
#include "sections.h"

#include "storage/file_replacement.h"
#include "trend/trend_csv.h"
#include "trend/trend_ring.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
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
    // The first reading lies count x 50 ms before now and the last one 50 ms before it, so the
    // times rise steadily. The light stays between 400 and 806: 600, plus or minus 200, plus 0 to
    // 6.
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
    // One static buffer serves every call and keeps 64 KiB off the stack; two calls must therefore
    // not overlap.
    static char buffer[64 * 1024];
    std::size_t used = std::size_t(std::snprintf(buffer, sizeof buffer, "time,station,lux\r\n"));
    bool ok = true;
    for (qsizetype i = 0; i < ring.size() && ok; ++i) {
        const TrendEntry &e = ring.at(i);
        // A gap is an entry in the ring but has no line in the file.
        if (e.kind == TrendEntry::Gap)
            continue;
        const std::time_t seconds = std::time_t(e.atMs / 1000);
        std::tm local{};
        localtime_r(&seconds, &local);
        // The offset comes in seconds east of UTC. The sign is printed apart from the size, or a
        // negative offset would put a minus in both fields: -12600 s gives -210, then 210, and
        // prints as -03:30.
        const long offset = local.tm_gmtoff / 60;
        const long minutes = offset < 0 ? -offset : offset;
        used += std::size_t(std::snprintf(buffer + used, sizeof buffer - used,
                                          "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld,%u,%u\r\n",
                                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                          local.tm_min, local.tm_sec, int(e.atMs % 1000), offset < 0 ? '-' : '+',
                                          minutes / 60, minutes % 60, unsigned(e.station), unsigned(e.lux)));
        // Flushes while a whole line still fits, so snprintf never cuts one short. A line of
        // station 1 with a three-digit light takes 37 bytes, and at least 64 are free whenever the
        // next one is formatted.
        if (used > sizeof buffer - 64) {
            // A short write counts as a failure and ends the loop through ok.
            ok = ::write(fd, buffer, used) == ssize_t(used);
            used = 0;
        }
    }
    ok = ok && (used == 0 || ::write(fd, buffer, used) == ssize_t(used));
    // The close stands first, so the descriptor is released even after a failed write, and an
    // error from the close itself fails the export too.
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
    // If this cannot be opened the earlier peak stays, and the growth worked out in timed() then
    // includes it.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The write stands before the old value of ok in the condition, so it runs even after an earlier
// failure, and one failed round leaves ok false for good.
Export timed(const std::function<bool()> &write, bool *ok)
{
    resetPeak();
    // Read after the peak is reset, so that the growth counts from the level at which this write
    // begins.
    const long before = statusKiB("VmRSS");
    const double start = processCpuSeconds();
    *ok = write() && *ok;
    Export e;
    e.cpuMs = (processCpuSeconds() - start) * 1000;
    // Both figures are in KiB: a peak of 51264 over 51200 is 0.0625 MiB, which the report
    // multiplies back to 64 KiB.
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
    // Each round writes the same three files again, so the files left at the end are those of the
    // last round.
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
    // Compared only after the loop, because reading both files whole would otherwise raise the
    // resident set during the measured rounds. The third file is not compared.
    QFile a(ours), b(plain);
    if (!ok || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
        return failed("trend", QStringLiteral("the two CSV writers did not write the same bytes"));
    // The ratio printed below is taken between these two medians, not as a median of each round's
    // ratio.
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

} // namespace

int runTrend(const Options &)
{
    std::printf("trend: the costs that grow with the trend's ring, platform %s\n",
                qPrintable(QGuiApplication::platformName()));
    // Holds the three files for the length of the section and removes them when this returns.
    QTemporaryDir dir;
    return exportSection(dir.path());
}
