// kv4730-cli commission on the virtual bus at 9600 baud: the time from a sensor's first answer
// at the factory address to its record, beside the floor of the exchanges it takes on the wire.

#include "figures.h"
#include "sections.h"
#include "sensor_child.h"

#include "modbus/line_timing.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr qint32 Baud = 9600;
constexpr int Sensors = 10;
// The virtual sensor's turnaround, from the end of a request to its reply's first byte: its
// default, kept exactly here so that the floor can hold it.
constexpr int TurnaroundMs = 4;

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Waits up to ms until the test holds; the loop's own output is read meanwhile.
bool waitFor(const std::function<bool()> &test, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!test()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// From the end of a request to its reply's first byte: the sensor's turnaround, which is never
// less than the silence that tells it the request has ended.
qint64 turnaroundNs()
{
    return std::max<qint64>(qint64(TurnaroundMs) * 1'000'000, frameSilenceNs(Baud));
}

// One exchange on the wire at the least: the request, the sensor's turnaround, the reply and
// the silence after it that the next request must keep.
double exchangeMs(int requestBytes, int replyBytes)
{
    return double(wireNs(Baud, requestBytes) + turnaroundNs() + wireNs(Baud, replyBytes) + frameSilenceNs(Baud)) / 1e6;
}

} // namespace

int runCommission(const Options &)
{
    SensorChild sensor;
    QString error;
    const QString jig = sensor.directory() + QStringLiteral("/jig");
    const QString profile = sensor.directory() + QStringLiteral("/profile.json");
    const QString record = sensor.directory() + QStringLiteral("/record.csv");
    if (!writeFile(profile, R"({"format": "kv4730-profile", "version": 1, "parameters": {"scale": 1.25, "upload-interval": 30}})")
        || !sensor.start({QStringLiteral("--baud"), QString::number(Baud), QStringLiteral("--turnaround"),
                          QString::number(TurnaroundMs), QStringLiteral("--jig"), jig},
                         &error))
        return failed("commission", error.isEmpty() ? QStringLiteral("cannot write the profile") : error);

    QProcess loop;
    loop.setProgram(besideBench("kv4730-cli"));
    loop.setArguments({QStringLiteral("--port"), sensor.linkPath(), QStringLiteral("--baud"), QString::number(Baud),
                       QStringLiteral("commission"), QStringLiteral("--addresses"), QStringLiteral("10-49"),
                       QStringLiteral("--profile"), profile, QStringLiteral("--expect-lux"), QStringLiteral("600-650"),
                       QStringLiteral("--record"), record});
    loop.start();
    if (!loop.waitForStarted(5000))
        return failed("commission", QStringLiteral("cannot start kv4730-cli: ") + loop.errorString());
    QByteArray out;
    const auto okLines = [&] {
        loop.waitForReadyRead(5);
        out += loop.readAllStandardOutput();
        return int(out.count("OK    address"));
    };
    for (int n = 1; n <= Sensors; ++n) {
        if (!writeFile(jig, QByteArray::number(n)) || !waitFor([&] { return okLines() >= n; }, 10000)) {
            loop.kill();
            return failed("commission", QStringLiteral("sensor %1 was not commissioned: %2 %3")
                                            .arg(n).arg(QString::fromUtf8(out), QString::fromUtf8(loop.readAllStandardError())));
        }
        writeFile(jig, "0");
        // Unplugged: the loop sees it go at its new address before the next is plugged in.
        QThread::msleep(500);
    }
    loop.terminate();
    loop.waitForFinished(5000);

    std::vector<double> seconds;
    const QRegularExpression taken(QStringLiteral(R"(OK    address \d+  lux \d+  \((\d+\.\d+) s\))"));
    for (auto it = taken.globalMatch(QString::fromUtf8(out)); it.hasNext();)
        seconds.push_back(it.next().captured(1).toDouble() * 1000);
    if (seconds.size() != std::size_t(Sensors))
        return failed("commission", QStringLiteral("%1 sensors timed, not %2:\n%3").arg(seconds.size()).arg(Sensors).arg(QString::fromUtf8(out)));

    // What each sensor takes on the wire after its first answer: the next address asked
    // (silent: the request, a sensor's turnaround and the first character a reply would take),
    // the address change and its echo, every row read, the two rows written and echoed, every
    // row read back, one reading.
    const double probeMs = double(wireNs(Baud, 8) + turnaroundNs() + characterNs(Baud)) / 1e6;
    const double floorMs = probeMs + exchangeMs(8, 8) + exchangeMs(8, 17) + 2 * exchangeMs(8, 8) + exchangeMs(8, 17)
        + exchangeMs(8, 7);
    const double medianMs = median(seconds);
    const double worstMs = *std::max_element(seconds.begin(), seconds.end());
    std::printf("commission: kv4730-cli commission at %d baud, %d sensors plugged into a virtual jig one after\n"
                "  another, a profile of two rows that differ, --expect-lux; from a sensor's first answer to its record\n",
                Baud, Sensors);
    std::printf("  %-44s %8.1f ms median, %.1f ms worst\n", "kv4730-cli commission, per sensor", medianMs, worstMs);
    std::printf("  %-44s %8.1f ms\n", "floor of its exchanges on the wire", floorMs);
    std::printf("    (the next address asked, silent: %.1f ms; the address change; every row read; 2 rows written;\n"
                "    every row read back; one reading: each request, the sensor's %d ms turnaround, the reply and\n"
                "    the silence after it)\n",
                probeMs, TurnaroundMs);
    std::printf("  %-44s %9.2f x   goal <= 1.5 x\n", "ratio median / floor", medianMs / floorMs);
    return 0;
}
