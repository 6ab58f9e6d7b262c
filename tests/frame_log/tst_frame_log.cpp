// --log-frames on a real line: the window offscreen on a pseudo-terminal, the virtual sensor
// at the far end, the log read back while the program still runs. Then the log on outputs that
// fail, have no reader or a slow one, on the fake control.

#include "app/frame_log.h"
#include "serial/fake_comm_control.h"
#include "serial_window.h"
#include "support/sensor_process.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (!text.endsWith(u'\n'))
        return {QStringLiteral("(last line unfinished) ") + text};
    text.chop(1);
    return text.split(u'\n');
}

// The time, then what happened: "2026-12-31T09:30:18.123+08:00 TX 01 03 …".
const QRegularExpression kLine(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d (.*)$)"));

QString what(const QString &line)
{
    const QRegularExpressionMatch m = kLine.match(line);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("(no time) ") + line;
}

// Everything written to stderr (fd 2) while it lives goes to a file of its own.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_file.open();
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    QStringList lines()
    {
        std::fflush(stderr);
        QFile file(m_file.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("(stderr unreadable)")};
        const QString text = QString::fromLocal8Bit(file.readAll());
        return text.split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

// The reading end of a FIFO, in the test: opened without waiting for a writer, read without
// waiting for lines.
class FifoReader
{
public:
    explicit FifoReader(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~FifoReader() { close(); }
    FifoReader(const FifoReader &) = delete;
    FifoReader &operator=(const FifoReader &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // The pipe's capacity, made as small as the system allows so that a test fills it fast.
    int shrink() { return ::fcntl(m_fd, F_SETPIPE_SZ, 4096) < 0 ? -1 : ::fcntl(m_fd, F_GETPIPE_SZ); }
    // Everything the pipe holds now.
    QByteArray drain()
    {
        QByteArray all;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            all.append(buffer, n);
        return all;
    }

private:
    int m_fd = -1;
};

QString makeFifo(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("frames.fifo"));
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

// The log attached to an open fake port: send(n) logs "TX <n as two bytes>".
struct LoggedPort
{
    LoggedPort()
    {
        comm.setPortOpen(true);
    }
    bool open(const QString &path, QString *error = nullptr)
    {
        if (!log.open(path, error))
            return false;
        log.attach(comm);
        return true;
    }
    void send(int n)
    {
        const char frame[2] = {char(n >> 8), char(n & 0xFF)};
        comm.Output(QByteArray(frame, 2));
    }
    static QString sent(int n) { return QStringLiteral("TX %1 %2").arg(n >> 8, 2, 16, QChar(u'0')).arg(n & 0xFF, 2, 16, QChar(u'0')).toUpper(); }

    FakeCommControl comm;
    FrameLog log;
};

} // namespace

class TestFrameLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the program does at start-up: a reader gone is EPIPE from write(), not a signal.
        std::signal(SIGPIPE, SIG_IGN);
    }

    void everyFrameAndEventLineByLine()
    {
        QTemporaryDir dir;
        SensorProcess sensor(dir.path(), 4);
        QVERIFY2(sensor.start({QStringLiteral("--lux"), QStringLiteral("500")}), sensor.log().constData());
        SerialWindow window(dir.path());
        QVERIFY(window.writeCommSet("4,9600\r\n"));

        const QString path = dir.filePath(QStringLiteral("frames.log"));
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier run\n");
        }
        FrameLog log;
        QString error;
        QVERIFY2(log.open(path, &error), qPrintable(error));
        window.load();
        log.attach(*window.comm);
        Ui::frmMain &ui = window.ui();

        ui.comDoOnce->click();
        QTRY_COMPARE(window.receiveEvents(), 1);
        // In the file while the program runs: each line is written as it happens.
        QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("an earlier run"));
        QCOMPARE(what(lines[1]), QStringLiteral("TX 01 03 00 00 00 01 84 0A"));
        QCOMPARE(what(lines[2]), QStringLiteral("RX 01 03 02 01 F4 B8 53"));

        // An interval of 0 is refused with a 5-byte exception, shorter than the 6 bytes armed:
        // it waits unread until the next request's flush drops it.
        ui.txtsetValue_2->setText(QStringLiteral("0"));
        ui.cmdSet_2->click();
        QTRY_COMPARE(window.comm->InBufferCount(), 5);
        ui.comDoOnce->click();
        QTRY_COMPARE(window.receiveEvents(), 2);

        QVERIFY(sensor.stop());
        QTRY_COMPARE(window.otherEvents(), 1);

        lines = linesOf(path);
        QStringList events;
        for (qsizetype i = 1; i < lines.size(); ++i)
            events << what(lines[i]).section(u' ', 0, 0);
        QCOMPARE(events, (QStringList{"TX", "RX", "TX", "DROP", "TX", "RX", "EVENT"}));
        QVERIFY2(what(lines[3]).startsWith(QStringLiteral("TX 01 06 0A 06 00 00 ")), qPrintable(lines[3]));
        QVERIFY2(what(lines[4]).startsWith(QStringLiteral("DROP 01 86 ")), qPrintable(lines[4]));
        QCOMPARE(what(lines[4]).size(), qsizetype(4 + 5 * 3));
        QCOMPARE(what(lines[7]), QStringLiteral("EVENT 5 line lost"));
        // The lines are in the order of their times.
        for (qsizetype i = 2; i < lines.size(); ++i)
            QVERIFY(lines[i].left(23) >= lines[i - 1].left(23));
    }

    void aFileThatCannotBeOpened()
    {
        QTemporaryDir dir;
        FrameLog log;
        QString error;
        // A folder is no file to append to.
        QVERIFY(!log.open(dir.path(), &error));
        QVERIFY(!error.isEmpty());
    }

    // A write that fails ends the log: one line on stderr, and nothing more is written even
    // when the output could take it again (a new reader of the FIFO).
    void aFailedWriteEndsTheLog_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reason");
        QTest::newRow("reader gone (EPIPE)") << "FIFO" << QString::fromLocal8Bit(std::strerror(EPIPE));
        QTest::newRow("disk full (ENOSPC)") << "/dev/full" << QString::fromLocal8Bit(std::strerror(ENOSPC));
    }

    void aFailedWriteEndsTheLog()
    {
        QFETCH(QString, output);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const bool fifo = output == u"FIFO";
        const QString path = fifo ? makeFifo(dir) : output;
        QVERIFY(!path.isEmpty());
        std::unique_ptr<FifoReader> reader;
        if (fifo) {
            reader = std::make_unique<FifoReader>(path);
            QVERIFY(reader->isOpen());
        }
        StderrCapture stderrCapture;
        LoggedPort port;
        QString error;
        QVERIFY2(port.open(path, &error), qPrintable(error));
        if (fifo) {
            port.send(1);
            QCOMPARE(what(QString::fromUtf8(reader->drain()).trimmed()), LoggedPort::sent(1));
            reader->close();
        }
        port.send(2);
        port.send(3);
        QCOMPARE(stderrCapture.lines(),
                 QStringList{QStringLiteral("kv4730-tool: writing the frame log %1 failed: %2; running without it").arg(path, reason)});
        if (fifo) {
            FifoReader next(path);
            port.send(4);
            QCOMPARE(next.drain(), QByteArray());
        }
        QCOMPARE(stderrCapture.lines().size(), 1);
    }

    // Opening a FIFO waits for a reader; the log must not: it is refused at once, with the
    // reason, and the log writes nothing.
    void aFifoWithoutReaderIsRefused()
    {
        QTemporaryDir dir;
        const QString path = makeFifo(dir);
        QVERIFY(!path.isEmpty());
        LoggedPort port;
        QString error;
        QVERIFY(!port.open(path, &error));
        QCOMPARE(error, QStringLiteral("no program has the FIFO open for reading"));
        port.send(1);
        FifoReader late(path);
        port.send(2);
        QCOMPARE(late.drain(), QByteArray());
    }

    // A reader that does not keep up: every line that does not fit at once is dropped, whole,
    // and the first line that gets through after them is preceded by their count.
    void aSlowReaderLosesLinesNotTime()
    {
        QTemporaryDir dir;
        const QString path = makeFifo(dir);
        QVERIFY(!path.isEmpty());
        FifoReader reader(path);
        const int capacity = reader.shrink();
        QVERIFY(capacity > 0);
        LoggedPort port;
        QString error;
        QVERIFY2(port.open(path, &error), qPrintable(error));

        // Each line is over 30 bytes: this is more than twice what the pipe holds.
        const int total = 2 * capacity / 30;
        for (int n = 0; n < total; ++n)
            port.send(n);
        QStringList got = QString::fromUtf8(reader.drain()).split(u'\n');
        QCOMPARE(got.takeLast(), QString()); // whole lines only
        const qsizetype kept = got.size();
        QVERIFY(kept > 0 && kept < total);
        for (qsizetype i = 0; i < kept; ++i)
            QCOMPARE(what(got[i]), LoggedPort::sent(int(i)));

        port.send(total);
        got = QString::fromUtf8(reader.drain()).split(u'\n');
        QCOMPARE(got.size(), qsizetype(3));
        QCOMPARE(what(got[0]), QStringLiteral("LOST %1 lines").arg(total - kept));
        QCOMPARE(what(got[1]), LoggedPort::sent(total));
        QCOMPARE(got[0].left(29), got[1].left(29));

        // Once through, no note again.
        port.send(total + 1);
        QCOMPARE(what(QString::fromUtf8(reader.drain()).trimmed()), LoggedPort::sent(total + 1));
    }

    // A line longer than the pipe can take is cut where the pipe is full; the cut line is
    // ended before anything else, so the next lines start on lines of their own.
    void aLineCutShortIsEndedAndCounted()
    {
        QTemporaryDir dir;
        const QString path = makeFifo(dir);
        QVERIFY(!path.isEmpty());
        FifoReader reader(path);
        const int capacity = reader.shrink();
        QVERIFY(capacity > 0 && capacity < 3 * CommControl::kInBufferSize);
        LoggedPort port;
        QVERIFY(port.open(path));

        // A full input buffer read at once: 3 characters a byte, beyond what the pipe holds.
        port.comm.deliver(QByteArray(CommControl::kInBufferSize, '\x55'));
        port.comm.Input();
        const QByteArray cut = reader.drain();
        QCOMPARE(cut.size(), qsizetype(capacity));
        QVERIFY(!cut.contains('\n'));
        QVERIFY(what(QString::fromUtf8(cut)).startsWith(QStringLiteral("RX 55 55 ")));

        port.send(7);
        const QStringList got = QString::fromUtf8(reader.drain()).split(u'\n');
        QCOMPARE(got.size(), qsizetype(4));
        QCOMPARE(got[0], QString()); // the end of the cut line
        QCOMPARE(what(got[1]), QStringLiteral("LOST 1 line"));
        QCOMPARE(what(got[2]), LoggedPort::sent(7));
    }
};

QTEST_MAIN(TestFrameLog)
#include "tst_frame_log.moc"
