/*
 * Checks the timing figures for a serial line and what can be learned about the adapter behind it.
 * Reply deadlines are compared with sums written out in nanoseconds. The adapter allowance is
 * looked up in a small imitation of the sys tree built in a temporary directory, so no hardware is
 * needed, while a pseudo-terminal stands for a line without a UART. The last test subtracts two
 * sets of line error counts.
 */
#include "master/adapter_allowance.h"
#include "master/line_error_counts.h"
#include "master/low_latency.h"
#include "master/reply_deadline.h"
#include "support/pty_pair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Creates the missing parent directories first, since the dev directory of the imitation tree
// exists nowhere else. QVERIFY returns from this helper alone: a failed open marks the test as
// failed, but the caller runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestLineTuning : public QObject
{
    Q_OBJECT

private slots:
    // A character is ten bits, cut to whole nanoseconds: 10^9 * 10 / 9600 gives 1041666, and 3.5
    // of them give 3645831. The first row thus expects 8333328 + 5000000 + 1041666 = 14374994 ns
    // for the first byte and a floor of 11979159 ns.
    void firstByteDeadline_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("turnaroundMs");
        QTest::addColumn<int>("adapterMs");
        QTest::addColumn<qint64>("firstByteNs");
        QTest::addColumn<qint64>("floorNs");
        // 8 request characters + the turnaround from the request's end + the reply's first character.
        QTest::newRow("9600, 5 ms") << 9600 << 5 << 0 << qint64(8 * 1041666 + 5000000 + 1041666) << qint64(8 * 1041666 + 3645831);
        // A turnaround shorter than the 3.5 characters of silence a sensor must keep is that silence.
        QTest::newRow("9600, 1 ms: the silence") << 9600 << 1 << 0 << qint64(8 * 1041666 + 3645831 + 1041666)
                                                << qint64(8 * 1041666 + 3645831);
        // The adapter's 16 ms are added to the first-byte deadline and not to the floor, which
        // holds just the request and the silence. At 19200 the silence is still 3.5 characters,
        // 1822915 ns, so the 5 ms turnaround is the longer of the two.
        QTest::newRow("19200 behind a 16 ms timer") << 19200 << 5 << 16 << qint64(8 * 520833 + 5000000 + 520833 + 16000000)
                                                   << qint64(8 * 520833 + 1822915);
        // Above 19200 the silence is 1750 us, whatever the character.
        QTest::newRow("115200, 0 ms") << 115200 << 0 << 0 << qint64(8 * 86805 + 1750000 + 86805) << qint64(8 * 86805 + 1750000);
    }
    void firstByteDeadline()
    {
        QFETCH(int, baud);
        QFETCH(int, turnaroundMs);
        QFETCH(int, adapterMs);
        QFETCH(qint64, firstByteNs);
        QFETCH(qint64, floorNs);
        // The milliseconds are widened to 64 bits before the multiplication, because an int
        // product would overflow from 2148 ms on.
        const ReplyDeadline deadline{baud, qint64(turnaroundMs) * 1'000'000, qint64(adapterMs) * 1'000'000};
        QCOMPARE(deadline.firstByteNs(8), firstByteNs);
        QCOMPARE(deadline.lineFloorNs(8), floorNs);
    }

    // A readable timer gives its own value. Without one, or with text that is no number, a USB
    // port is expected to count as 16 ms, or 1 ms once low latency was granted. The built-in port
    // and the name without a device link expect 0.
    void adapterAllowance_data()
    {
        QTest::addColumn<QString>("tty");
        QTest::addColumn<QString>("portDir"); // the device link's target under sys/devices; empty: none
        QTest::addColumn<QByteArray>("latencyTimer"); // empty: not shown
        QTest::addColumn<bool>("lowLatency");
        QTest::addColumn<int>("ms");
        const QString ftdi = QStringLiteral("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0");
        QTest::newRow("FTDI at its default") << "ttyUSB0" << ftdi << QByteArray("16\n") << false << 16;
        QTest::newRow("FTDI in low latency") << "ttyUSB0" << ftdi << QByteArray("1\n") << true << 1;
        QTest::newRow("FTDI timer set by hand") << "ttyUSB0" << ftdi << QByteArray("4\n") << false << 4;
        QTest::newRow("USB without a timer") << "ttyUSB0" << QStringLiteral("pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0") << QByteArray() << false << 16;
        QTest::newRow("USB without a timer, low latency") << "ttyUSB0" << QStringLiteral("pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0") << QByteArray() << true << 1;
        QTest::newRow("garbage in the timer") << "ttyUSB0" << ftdi << QByteArray("fast\n") << false << 16;
        QTest::newRow("built-in UART") << "ttyS0" << QStringLiteral("pnp0/00:01") << QByteArray() << false << 0;
        QTest::newRow("no hardware behind it") << "ttyS9" << QString() << QByteArray() << false << 0;
    }
    void adapterAllowance()
    {
        QFETCH(QString, tty);
        QFETCH(QString, portDir);
        QFETCH(QByteArray, latencyTimer);
        QFETCH(bool, lowLatency);
        QFETCH(int, ms);
        QTemporaryDir root;
        const QString sys = root.filePath(QStringLiteral("sys"));
        // The class directory is made for each row, so the row without hardware differs by the
        // missing device link and not by a missing tty entry.
        QDir().mkpath(sys + QStringLiteral("/class/tty/") + tty);
        if (!portDir.isEmpty()) {
            const QString port = sys + QStringLiteral("/devices/") + portDir;
            QDir().mkpath(port);
            QVERIFY(QFile::link(port, sys + QStringLiteral("/class/tty/") + tty + QStringLiteral("/device")));
            if (!latencyTimer.isEmpty())
                writeFile(port + QStringLiteral("/latency_timer"), latencyTimer);
        }
        // The line is opened by a link, as COMn links are: the name is the device's own.
        const QString device = root.filePath(QStringLiteral("dev/") + tty);
        // An empty file is enough to stand for the device: it gives the COM4 link an existing
        // target whose name is the one listed under class/tty. The tree has no COM4 entry, so a
        // lookup by the link's own name would find nothing.
        writeFile(device, {});
        QVERIFY(QFile::link(device, root.filePath(QStringLiteral("COM4"))));
        const AdapterAllowance found = findAdapterAllowance(root.filePath(QStringLiteral("COM4")), lowLatency, sys);
        QCOMPARE(found.ms, ms);
        QVERIFY(found.source.contains(tty));
    }

    // A pseudo-terminal has no UART: low latency is refused with the system's reason, it has no
    // error counts, and nothing is allowed for an adapter; the line goes on working.
    void pseudoTerminal()
    {
        PtyPair pty;
        QVERIFY(pty.isOpen());
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        const int fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        const LowLatency low = requestLowLatency(fd);
        QVERIFY(!low.granted);
        QVERIFY(!low.detail.isEmpty());
        QVERIFY(!readLineErrorCounts(fd));
        QCOMPARE(findAdapterAllowance(pty.slavePath(), false).ms, 0);
        // Written through the same descriptor after the refused requests, so the byte arriving at
        // the far end shows that they left the line open and usable.
        QCOMPARE(::write(fd, "\x01", 1), ssize_t(1));
        QCOMPARE(pty.received(), QByteArray("\x01"));
        ::close(fd);
    }

    void lineErrorDifference()
    {
        const LineErrorCounts before{1, 2, 3, 4};
        const LineErrorCounts after{5, 2, 10, 4};
        // Subtraction goes field by field: framing 5 - 1 = 4 and overrun 10 - 3 = 7, while parity
        // and breaks did not move and must give 0, not their running totals of 2 and 4.
        const LineErrorCounts run = after - before;
        QCOMPARE(run.framing, 4);
        QCOMPARE(run.parity, 0);
        QCOMPARE(run.overrun, 7);
        QCOMPARE(run.breaks, 0);
    }
};

QTEST_GUILESS_MAIN(TestLineTuning)
#include "tst_line_tuning.moc"
