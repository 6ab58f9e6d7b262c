// One device, one program: a port held under one of its names is refused under every other,
// to the window's control and to the command line's serial line alike. Root is not stopped by
// TIOCEXCL, so these cases mean most when the tests run as root.

#include "serial/qt_comm_control.h"
#include "serial/serial_line.h"
#include "support/pty_pair.h"

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {

// How a program holds or asks for the port: the window's control by its COMn link, the
// command line's serial line by the link or by the device's own path, or another program.
enum class Opener {
    WindowCom4,
    WindowCom5,
    LineByLink,
    LineByPath,
    OtherQSerialPortByPath, // takes the lock file named for the device, and TIOCEXCL
    OtherFlockByPath,       // only an flock on its descriptor, as picocom and others do
};

// COM4 and COM5 beside the program both name the pseudo-terminal.
class Holder
{
public:
    Holder(Opener opener, const QString &programDir, const QString &devicePath)
        : m_opener(opener)
        , m_programDir(programDir)
        , m_devicePath(devicePath)
    {
    }
    ~Holder() { release(); }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    // True when the port opened; *failure (when given) says why the serial line's did not.
    bool open(SerialLine::OpenFailure *failure = nullptr)
    {
        switch (m_opener) {
        case Opener::WindowCom4:
        case Opener::WindowCom5:
            m_control = std::make_unique<QtCommControl>(m_programDir);
            m_control->setCommPort(m_opener == Opener::WindowCom4 ? 4 : 5);
            m_control->setPortOpen(true);
            return m_control->PortOpen();
        case Opener::LineByLink:
        case Opener::LineByPath: {
            m_line = std::make_unique<SerialLine>();
            const QString name = m_opener == Opener::LineByLink ? m_programDir + QStringLiteral("/COM4") : m_devicePath;
            const SerialLine::OpenFailure result = m_line->open(name, 9600);
            if (failure)
                *failure = result;
            return result == SerialLine::OpenFailure::None;
        }
        case Opener::OtherQSerialPortByPath:
            m_port = std::make_unique<QSerialPort>();
            m_port->setPortName(m_devicePath);
            return m_port->open(QIODevice::ReadWrite);
        case Opener::OtherFlockByPath:
            m_fd = ::open(QFile::encodeName(m_devicePath).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
        }
        return false;
    }

    void release()
    {
        m_control.reset();
        m_line.reset();
        m_port.reset();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    Opener m_opener;
    QString m_programDir;
    QString m_devicePath;
    std::unique_ptr<QtCommControl> m_control;
    std::unique_ptr<SerialLine> m_line;
    std::unique_ptr<QSerialPort> m_port;
    int m_fd = -1;
};

} // namespace

Q_DECLARE_METATYPE(Opener)

class TestPortLock : public QObject
{
    Q_OBJECT

private slots:
    void secondOpenIsRefused_data();
    void secondOpenIsRefused();
};

void TestPortLock::secondOpenIsRefused_data()
{
    QTest::addColumn<Opener>("first");
    QTest::addColumn<Opener>("second");

    QTest::newRow("window COM4, then window COM5") << Opener::WindowCom4 << Opener::WindowCom5;
    QTest::newRow("window COM4, then line by path") << Opener::WindowCom4 << Opener::LineByPath;
    QTest::newRow("line by path, then window COM4") << Opener::LineByPath << Opener::WindowCom4;
    QTest::newRow("line by link, then line by path") << Opener::LineByLink << Opener::LineByPath;
    QTest::newRow("line by path, then line by link") << Opener::LineByPath << Opener::LineByLink;
    QTest::newRow("other's lock file, then window COM4") << Opener::OtherQSerialPortByPath << Opener::WindowCom4;
    QTest::newRow("other's lock file, then line by link") << Opener::OtherQSerialPortByPath << Opener::LineByLink;
    QTest::newRow("other's flock, then window COM4") << Opener::OtherFlockByPath << Opener::WindowCom4;
    QTest::newRow("other's flock, then line by path") << Opener::OtherFlockByPath << Opener::LineByPath;
    QTest::newRow("other's flock, then line by link") << Opener::OtherFlockByPath << Opener::LineByLink;
}

void TestPortLock::secondOpenIsRefused()
{
    QFETCH(Opener, first);
    QFETCH(Opener, second);

    if (::geteuid() != 0)
        qInfo("not root: TIOCEXCL alone refuses some of these, which hides what the lock does");
    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    PtyPair pty;
    QVERIFY(pty.isOpen());
    QVERIFY(QFile::link(pty.slavePath(), programDir.filePath("COM4")));
    QVERIFY(QFile::link(pty.slavePath(), programDir.filePath("COM5")));

    Holder holder(first, programDir.path(), pty.slavePath());
    QVERIFY(holder.open());
    Holder asker(second, programDir.path(), pty.slavePath());
    SerialLine::OpenFailure failure = SerialLine::OpenFailure::None;
    QVERIFY(!asker.open(&failure));
    if (second == Opener::LineByLink || second == Opener::LineByPath)
        QCOMPARE(int(failure), int(SerialLine::OpenFailure::InUse));
    asker.release();

    // Once the first lets go, the port is free again: the lock goes with the descriptor.
    holder.release();
    QVERIFY(asker.open());
}

QTEST_GUILESS_MAIN(TestPortLock)
#include "tst_port_lock.moc"
