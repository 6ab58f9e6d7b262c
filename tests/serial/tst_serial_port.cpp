// The real control on a pseudo-terminal: the test plays the far end of the line.

#include "serial/port_naming.h"
#include "serial/qt_comm_control.h"
#include "support/byte_values.h"
#include "support/pty_pair.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <memory>

namespace {

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

class TestSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void portNames_data();
    void portNames();

    void opensThePortBesideTheProgram();
    void settingsWhileOpenReachTheLine();
    void missingPortFailsToOpen();
    void portInUseFailsToOpen();
    void receiveEventsFollowTheThreshold();
    void noReceiveEventWhileThresholdIsZero();
    void inputReturnsEveryByteValue();
    void inputLenLimitsInput();
    void discardingInputDropsBufferedBytes();
    void aShortReplyUnderTheThresholdIsDroppedVisibly();
    void aStreamWithNoReaderFillsTheBufferOnce();
    void aHandlerRunningAnEventLoopDoesNotStopTheReading();
    void outputReachesTheFarEndBeforeTheEventLoopRuns();
    void reopenAfterCloseWorks();
    void lineLossClosesThePortWithOneEventAndNoSpinning();
    void writeOnHungUpLineReportsTheLossLater();

private:
    // COM4 beside the program is the pseudo-terminal's slave side.
    void openOnCom4(int rate = 19200);

    std::unique_ptr<QTemporaryDir> m_programDir;
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<QtCommControl> m_comm;
};

void TestSerialPort::init()
{
    m_programDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_programDir->isValid());
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->isOpen());
    QVERIFY(QFile::link(m_pty->slavePath(), m_programDir->filePath("COM4")));
    m_comm = std::make_unique<QtCommControl>(m_programDir->path());
}

void TestSerialPort::cleanup()
{
    m_comm.reset();
    m_pty.reset();
    m_programDir.reset();
}

void TestSerialPort::openOnCom4(int rate)
{
    m_comm->setCommPort(4);
    QVERIFY(m_comm->setSettings(QString::number(rate) + ",N,8,1"));
    m_comm->setPortOpen(true);
    QVERIFY(m_comm->PortOpen());
}

void TestSerialPort::portNames_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("besideProgram"); // "link", "dangling", "file" or empty
    QTest::addColumn<QString>("device");        // "@" stands for the program's directory
    QTest::addColumn<QString>("description");

    QTest::newRow("COM5 link") << 5 << "link" << "@/COM5" << "/dev/null";
    QTest::newRow("COM7 dangling link") << 7 << "dangling" << "@/COM7" << "@/gone";
    QTest::newRow("COM3 plain file") << 3 << "file" << "@/COM3" << "@/COM3";
    QTest::newRow("COM2 nothing beside") << 2 << "" << "/dev/ttyS1" << "/dev/ttyS1";
    QTest::newRow("COM1 nothing beside") << 1 << "" << "/dev/ttyS0" << "/dev/ttyS0";
    QTest::newRow("COM16 nothing beside") << 16 << "" << "/dev/ttyS15" << "/dev/ttyS15";
    QTest::newRow("port 0") << 0 << "" << "" << "";
}

void TestSerialPort::portNames()
{
    QFETCH(int, port);
    QFETCH(QString, besideProgram);
    QFETCH(QString, device);
    QFETCH(QString, description);

    const QString dir = m_programDir->path();
    const QString name = dir + "/COM" + QString::number(port);
    if (besideProgram == "link")
        QVERIFY(QFile::link("/dev/null", name));
    else if (besideProgram == "dangling")
        QVERIFY(QFile::link(dir + "/gone", name));
    else if (besideProgram == "file")
        QVERIFY(QFile(name).open(QIODevice::WriteOnly));

    QCOMPARE(portDeviceName(std::int16_t(port), dir), device.replace("@", dir));
    QCOMPARE(portDescription(std::int16_t(port), dir), description.replace("@", dir));
}

void TestSerialPort::opensThePortBesideTheProgram()
{
    openOnCom4(19200);

    termios line{};
    QVERIFY(m_pty->lineSettings(&line));
    QCOMPARE(cfgetospeed(&line), speed_t(B19200));
    QCOMPARE(cfgetispeed(&line), speed_t(B19200));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(line.c_iflag & (IXON | IXOFF), tcflag_t(0));
}

void TestSerialPort::settingsWhileOpenReachTheLine()
{
    openOnCom4(19200);
    QVERIFY(m_comm->setSettings("4800,N,8,1"));

    termios line{};
    QVERIFY(m_pty->lineSettings(&line));
    QCOMPARE(cfgetospeed(&line), speed_t(B4800));
    QVERIFY(m_comm->PortOpen());
}

void TestSerialPort::missingPortFailsToOpen()
{
    // COM7 beside the program points at nothing: the port must not open, and nothing else
    // (such as /dev/ttyS6) may be opened in its place.
    QVERIFY(QFile::link(m_programDir->filePath("no-such-device"), m_programDir->filePath("COM7")));
    QSignalSpy events(m_comm.get(), &CommControl::OnComm);

    m_comm->setCommPort(7);
    m_comm->setPortOpen(true);

    QVERIFY(!m_comm->PortOpen());
    m_comm->Output(QByteArray("\x01\x03", 2)); // nothing to send on, and no crash
    QCoreApplication::processEvents();
    QCOMPARE(events.count(), 0);
}

void TestSerialPort::portInUseFailsToOpen()
{
    openOnCom4();
    QtCommControl second(m_programDir->path());
    second.setCommPort(4);
    second.setPortOpen(true);

    QVERIFY(!second.PortOpen());
    QVERIFY(m_comm->PortOpen());
}

void TestSerialPort::receiveEventsFollowTheThreshold()
{
    openOnCom4();
    m_comm->setRThreshold(5);
    QSignalSpy events(m_comm.get(), &CommControl::OnComm);

    QVERIFY(m_pty->write(QByteArray::fromHex("0103")));
    QTRY_COMPARE(m_comm->InBufferCount(), 2);
    QVERIFY(m_pty->write(QByteArray::fromHex("02")));
    QTRY_COMPARE(m_comm->InBufferCount(), 3);
    QCOMPARE(events.count(), 0);

    QVERIFY(m_pty->write(QByteArray::fromHex("0000")));
    QTRY_COMPARE(events.count(), 1);
    QCOMPARE(m_comm->CommEvent(), int(CommControl::comEvReceive));
    QCOMPARE(m_comm->InBufferCount(), 5);

    // Still at or above the threshold: every further arrival raises the event again.
    QVERIFY(m_pty->write(QByteArray::fromHex("B8")));
    QTRY_COMPARE(events.count(), 2);
    QCOMPARE(m_comm->Input(), QByteArray::fromHex("01030200 00B8"));
}

void TestSerialPort::noReceiveEventWhileThresholdIsZero()
{
    openOnCom4();
    m_comm->setRThreshold(0);
    QSignalSpy events(m_comm.get(), &CommControl::OnComm);

    QVERIFY(m_pty->write(QByteArray::fromHex("0103020000B844")));
    QTRY_COMPARE(m_comm->InBufferCount(), 7);
    QVERIFY(m_pty->write(QByteArray::fromHex("01")));
    QTRY_COMPARE(m_comm->InBufferCount(), 8);
    QCOMPARE(events.count(), 0);
}

void TestSerialPort::inputReturnsEveryByteValue()
{
    openOnCom4();
    m_comm->setInputMode(1);
    m_comm->setInputLen(0);
    const QByteArray all = allByteValues();

    QVERIFY(m_pty->write(all));
    QTRY_COMPARE(m_comm->InBufferCount(), int(all.size()));
    QCOMPARE(m_comm->Input(), all);
    QCOMPARE(m_comm->InBufferCount(), 0);
    QCOMPARE(m_comm->Input(), QByteArray());
}

void TestSerialPort::inputLenLimitsInput()
{
    openOnCom4();
    m_comm->setInputLen(3);

    QVERIFY(m_pty->write(QByteArray::fromHex("0103020000")));
    QTRY_COMPARE(m_comm->InBufferCount(), 5);
    QCOMPARE(m_comm->Input(), QByteArray::fromHex("010302"));
    QCOMPARE(m_comm->Input(), QByteArray::fromHex("0000"));
}

void TestSerialPort::discardingInputDropsBufferedBytes()
{
    openOnCom4();
    QVERIFY(m_pty->write(QByteArray::fromHex("0103020000B844")));
    QTRY_COMPARE(m_comm->InBufferCount(), 7);

    m_comm->setInBufferCount(0);
    QCOMPARE(m_comm->InBufferCount(), 0);
    QCOMPARE(m_comm->Input(), QByteArray());

    // What comes afterwards is kept.
    QVERIFY(m_pty->write(QByteArray::fromHex("AA55")));
    QTRY_COMPARE(m_comm->InBufferCount(), 2);
    QCOMPARE(m_comm->Input(), QByteArray::fromHex("AA55"));
}

// The port may let a reply gather in the driver until the armed count has come; a shorter one
// (an exception reply under a measurement's seven bytes) still counts as received, is what the
// flush drops and reports, and leaves the next reply whole.
void TestSerialPort::aShortReplyUnderTheThresholdIsDroppedVisibly()
{
    openOnCom4();
    m_comm->setRThreshold(7);
    QSignalSpy events(m_comm.get(), &CommControl::OnComm);
    QSignalSpy dropped(m_comm.get(), &CommControl::bytesDropped);

    QVERIFY(m_pty->write(QByteArray::fromHex("018402C2C1")));
    QTRY_COMPARE(m_comm->InBufferCount(), 5);
    QCOMPARE(events.count(), 0);
    m_comm->setInBufferCount(0);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.at(0).at(0).toByteArray(), QByteArray::fromHex("018402C2C1"));
    QCOMPARE(m_comm->InBufferCount(), 0);

    QVERIFY(m_pty->write(QByteArray::fromHex("010302")));
    QTRY_COMPARE(m_comm->InBufferCount(), 3);
    QVERIFY(m_pty->write(QByteArray::fromHex("04D23AD9")));
    QTRY_COMPARE(events.count(), 1);
    QCOMPARE(m_comm->Input(), QByteArray::fromHex("01030204D23AD9"));
    QCOMPARE(dropped.count(), 1);

    // Disarmed after a reply, the port still takes what comes, a byte at a time if need be.
    m_comm->setRThreshold(0);
    QVERIFY(m_pty->write(QByteArray::fromHex("AA")));
    QTRY_COMPARE(m_comm->InBufferCount(), 1);
    QCOMPARE(m_comm->Input(), QByteArray::fromHex("AA"));
    QCOMPARE(events.count(), 1);
}

void TestSerialPort::aStreamWithNoReaderFillsTheBufferOnce()
{
    openOnCom4();
    m_comm->setRThreshold(0);
    QSignalSpy events(m_comm.get(), &CommControl::OnComm);

    const QByteArray pattern = allByteValues();
    QCOMPARE(m_pty->stream(1 << 20, pattern), qint64(1 << 20));

    QCOMPARE(m_comm->InBufferCount(), CommControl::kInBufferSize);
    QCOMPARE(events.count(), 1);
    QCOMPARE(m_comm->CommEvent(), int(CommControl::comEventRxOver));
    // The first bytes stay; the port still reads what comes once there is room.
    QCOMPARE(m_comm->Input(), pattern.repeated(CommControl::kInBufferSize / pattern.size()));
    QVERIFY(m_pty->write(QByteArray::fromHex("AA55")));
    QByteArray after;
    QTRY_VERIFY((after += m_comm->Input()).endsWith(QByteArray::fromHex("AA55")));
}

void TestSerialPort::aHandlerRunningAnEventLoopDoesNotStopTheReading()
{
    openOnCom4();
    m_comm->setRThreshold(1);
    const QByteArray burst = allByteValues().repeated(8);
    QByteArray taken;
    bool nested = false;
    connect(m_comm.get(), &CommControl::OnComm, this, [&] {
        taken += m_comm->Input();
        if (nested)
            return;
        nested = true;
        // A handler that runs an event loop of its own while the line sends more: QSerialPort
        // reads those bytes but raises no readyRead inside the one still running.
        QVERIFY(m_pty->write(burst));
        // No event is handled in this wait, so the program's side cannot read meanwhile.
        const QDeadlineTimer deadline(5000);
        while (m_pty->unreadByProgram() < burst.size() && !deadline.hasExpired()) {
        }
        QCOMPARE(m_pty->unreadByProgram(), int(burst.size()));
        QTRY_COMPARE(m_pty->unreadByProgram(), 0);
    });

    QVERIFY(m_pty->write(QByteArray::fromHex("01")));
    // Nothing more comes from the line: the bytes read in the handler's loop must still arrive.
    QTRY_COMPARE(taken.size(), 1 + burst.size());
    QCOMPARE(taken, QByteArray::fromHex("01") + burst);
}

void TestSerialPort::outputReachesTheFarEndBeforeTheEventLoopRuns()
{
    openOnCom4();
    const QByteArray frame = QByteArray::fromHex("010300000001840A");
    m_comm->Output(frame);
    // Closed at once: bytes still waiting in the control would be lost here.
    m_comm->setPortOpen(false);

    QTRY_COMPARE(m_pty->received(), frame);
}

void TestSerialPort::reopenAfterCloseWorks()
{
    openOnCom4();
    m_comm->setPortOpen(false);
    QVERIFY(!m_comm->PortOpen());
    m_comm->setPortOpen(true);
    QVERIFY(m_comm->PortOpen());

    const QByteArray frame = QByteArray::fromHex("020300000001840A");
    m_comm->Output(frame);
    QTRY_COMPARE(m_pty->received(), frame);
}

void TestSerialPort::lineLossClosesThePortWithOneEventAndNoSpinning()
{
    openOnCom4();
    m_comm->setRThreshold(1);
    QSignalSpy events(m_comm.get(), &CommControl::OnComm);

    const double cpuBefore = processCpuSeconds();
    m_pty->hangUp();
    // A full second of the event loop: a control that spins on the error would burn it all.
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpuUsed = processCpuSeconds() - cpuBefore;

    QVERIFY(!m_comm->PortOpen());
    QCOMPARE(events.count(), 1);
    QCOMPARE(m_comm->CommEvent(), int(CommControl::comEvCD));
    QVERIFY2(cpuUsed < 0.1, qPrintable(QString("CPU used after the hang-up: %1 s").arg(cpuUsed)));

    m_comm->Output(QByteArray::fromHex("010300000001840A"));
    QCOMPARE(events.count(), 1);
}

void TestSerialPort::writeOnHungUpLineReportsTheLossLater()
{
    openOnCom4();
    QSignalSpy events(m_comm.get(), &CommControl::OnComm);

    m_pty->hangUp();
    // The write meets the hang-up before the event loop has seen it: the event must still
    // come from the event loop, not from inside Output.
    m_comm->Output(QByteArray::fromHex("010300000001840A"));
    QCOMPARE(events.count(), 0);

    QTRY_VERIFY(!m_comm->PortOpen());
    QCOMPARE(events.count(), 1);
    QCOMPARE(m_comm->CommEvent(), int(CommControl::comEvCD));
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serial_port.moc"
