// --log-frames in the real program: kv4730-tool as a child process, run from a program
// directory of its own (a copy in a temporary directory, holding comm.set and the COM4 link),
// offscreen, with a pseudo-terminal as its line. Bytes the far end sends make RX lines without
// an operator; the far end also sees whether the window still reads the line.

#include "support/pty_pair.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// At least RThreshold bytes: the window reads them as a receive event, and logs them.
const QByteArray kUnasked = QByteArray::fromHex("01 03 02 01 F4 B8 53 00 00 00 00");

class ToolProcess
{
public:
    ToolProcess() { m_process.setProcessChannelMode(QProcess::SeparateChannels); }
    ~ToolProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;

    // A program directory with the program, comm.set for COM4 at 9600 and COM4 -> line.
    bool prepare(const QString &line)
    {
        m_program = m_dir.filePath(QStringLiteral("kv4730-tool"));
        return m_dir.isValid() && QFile::copy(QStringLiteral(KV4730_TOOL_PROGRAM), m_program)
            && writeFile(m_dir.filePath(QStringLiteral("comm.set")), "4,9600\r\n")
            && QFile::link(line, m_dir.filePath(QStringLiteral("COM4")));
    }

    bool start(const QStringList &arguments)
    {
        m_process.start(m_program, arguments);
        return m_process.waitForStarted(5000);
    }

    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QProcess &process() { return m_process; }

    // What the program itself said on stderr (Qt's own warnings left out).
    QStringList ownMessages()
    {
        m_stderr += m_process.readAllStandardError();
        QStringList own;
        for (const QByteArray &line : m_stderr.split('\n'))
            if (line.startsWith("kv4730-tool: "))
                own << QString::fromLocal8Bit(line);
        return own;
    }

    QString howItEnded() const
    {
        if (m_process.state() != QProcess::NotRunning)
            return QStringLiteral("running");
        return m_process.exitStatus() == QProcess::CrashExit
            ? QStringLiteral("ended by signal %1").arg(m_process.exitCode())
            : QStringLiteral("exited with %1").arg(m_process.exitCode());
    }

private:
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir m_dir;
    QString m_program;
    QProcess m_process;
    QByteArray m_stderr;
};

// The far end sends bytes; true once the program's side has read them all, which it does
// only while the window runs with its port open.
bool readByTheWindow(PtyPair &line, const QByteArray &bytes)
{
    return line.write(bytes) && QTest::qWaitFor([&] { return line.unreadByProgram() == 0; }, 10000);
}

} // namespace

class TestFrameLogTool : public QObject
{
    Q_OBJECT

private slots:
    // The reader of the log goes away (a pipe into head -2, a FIFO reader that quits): the
    // next line fails with EPIPE, which ends the log with one line on stderr, and the window
    // runs on. The log named as a FIFO, and as the program's standard output made that FIFO.
    void aReaderThatGoesAwayEndsOnlyTheLog_data()
    {
        QTest::addColumn<bool>("asStandardOutput");
        QTest::newRow("FIFO") << false;
        QTest::newRow("/dev/stdout") << true;
    }

    void aReaderThatGoesAwayEndsOnlyTheLog()
    {
        QFETCH(bool, asStandardOutput);
        PtyPair line;
        QVERIFY(line.isOpen());
        ToolProcess tool;
        QVERIFY(tool.prepare(line.slavePath()));
        const QString fifo = tool.filePath(QStringLiteral("frames.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The test's end of the FIFO is its only reader: close-on-exec, so the child holds none.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        if (asStandardOutput)
            tool.process().setStandardOutputFile(fifo);
        QVERIFY(tool.start({QStringLiteral("--log-frames"), asStandardOutput ? QStringLiteral("/dev/stdout") : fifo}));

        QVERIFY2(readByTheWindow(line, kUnasked), qPrintable(tool.howItEnded()));
        QByteArray logged;
        QTRY_VERIFY([&] {
            char buffer[512];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                logged.append(buffer, n);
            return logged.endsWith('\n');
        }());
        QVERIFY2(logged.contains(" RX 01 03 02 01 F4 B8 53 00 00 00 00\n"), logged.constData());

        ::close(reader);
        QVERIFY(line.write(kUnasked));
        QTRY_VERIFY(!tool.ownMessages().isEmpty() || tool.process().state() == QProcess::NotRunning);
        QCOMPARE(tool.howItEnded(), QStringLiteral("running"));
        const QString shownPath = asStandardOutput ? QStringLiteral("/dev/stdout") : fifo;
        QCOMPARE(tool.ownMessages(),
                 QStringList{QStringLiteral("kv4730-tool: writing the frame log %1 failed: %2; running without it")
                                 .arg(shownPath, QString::fromLocal8Bit(std::strerror(EPIPE)))});

        // The window still reads its line; the log stays quiet.
        QVERIFY2(readByTheWindow(line, kUnasked), qPrintable(tool.howItEnded()));
        QVERIFY2(readByTheWindow(line, kUnasked), qPrintable(tool.howItEnded()));
        QCOMPARE(tool.howItEnded(), QStringLiteral("running"));
        QCOMPARE(tool.ownMessages().size(), qsizetype(1));
    }

    // Opening a FIFO for writing waits for a reader; with none the window would never appear.
    // The log is refused at once instead, with the reason, and the window opens its line.
    void aFifoWithoutReaderIsRefusedAndTheWindowOpens()
    {
        PtyPair line;
        QVERIFY(line.isOpen());
        ToolProcess tool;
        QVERIFY(tool.prepare(line.slavePath()));
        const QString fifo = tool.filePath(QStringLiteral("frames.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(tool.start({QStringLiteral("--log-frames"), fifo}));

        QTRY_VERIFY(!tool.ownMessages().isEmpty() || tool.process().state() == QProcess::NotRunning);
        QCOMPARE(tool.ownMessages(),
                 QStringList{QStringLiteral("kv4730-tool: cannot open the frame log %1: no program has the FIFO open "
                                            "for reading; running without it")
                                 .arg(fifo)});
        QVERIFY2(readByTheWindow(line, kUnasked), qPrintable(tool.howItEnded()));
        QCOMPARE(tool.howItEnded(), QStringLiteral("running"));
    }
};

QTEST_GUILESS_MAIN(TestFrameLogTool)
#include "tst_frame_log_tool.moc"
