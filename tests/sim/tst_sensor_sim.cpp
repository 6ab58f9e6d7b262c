// The virtual sensor checked by an independent Modbus RTU implementation: libmodbus as the
// master on the sensor's pseudo-terminal. Where libmodbus cannot build a frame (a wrong CRC,
// the sensor's own address read), the bytes are written past it and the expected replies are
// given as wire bytes.

#include "modbus_client.h"
#include "serial/program_data_dir.h"
#include "support/installed_layout.h"
#include "support/sensor_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kLux = 500;
const QStringList kFixedLight{"--lux", QString::number(kLux), "--seed", "1"};
// Registers 4 and 5, the scale factor and the communication mode at their defaults: what a
// read that follows an ignored frame gets when the sensor really ignored it.
const QList<int> kDefaultScaleAndMode{10000, 1};

QList<int> readRegisters(modbus_t *ctx, int function, int start, int count)
{
    std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
    const int rc = function == 4 ? modbus_read_input_registers(ctx, start, count, values.data())
                                 : modbus_read_registers(ctx, start, count, values.data());
    if (rc != count)
        return {};
    return QList<int>(values.begin(), values.end());
}

} // namespace

class TestSensorSim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsRegisters_data();
    void readsRegisters();
    void measurementsArePlausible();
    void writtenParameterReadsBack_data();
    void writtenParameterReadsBack();
    void refusesWithException_data();
    void refusesWithException();
    void answersRawFrame_data();
    void answersRawFrame();
    void ignoresFrame_data();
    void ignoresFrame();
    void addressChangeMovesTheSensor();
    void activeUploadSendsFramesUnasked();
    void timedLineTakesTheLineTime_data();
    void timedLineTakesTheLineTime();
    void backToBackRequestsOnATimedLineAreOneBadFrame();
    void piecesComeApart_data();
    void piecesComeApart();

    void linkRemovedOnSignal_data();
    void linkRemovedOnSignal();
    void linkRemovedAtParentsEnd();
    void existingEntryLeftAlone_data();
    void existingEntryLeftAlone();
    void staleLinkReplaced();
    void badOptionRefused_data();
    void badOptionRefused();
    void answersWithoutALink_data();
    void answersWithoutALink();
    void defaultLinkIsWhereTheToolLooks_data();
    void defaultLinkIsWhereTheToolLooks();

private:
    std::unique_ptr<ModbusClient> connectedClient(int slave = 1);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SensorProcess> m_sim;
    pid_t m_orphan = 0;
};

void TestSensorSim::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sim = std::make_unique<SensorProcess>(m_dir->path());
}

void TestSensorSim::cleanup()
{
    if (m_orphan > 0)
        ::kill(m_orphan, SIGKILL);
    m_orphan = 0;
    m_sim.reset();
    m_dir.reset();
}

std::unique_ptr<ModbusClient> TestSensorSim::connectedClient(int slave)
{
    auto client = std::make_unique<ModbusClient>(m_sim->linkPath(), slave);
    return client->connect() ? std::move(client) : nullptr;
}

void TestSensorSim::readsRegisters_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("expected"); // -1: a live measurement, not compared

    QTest::newRow("010300000001840A") << 3 << 0 << QList<int>{kLux};
    QTest::newRow("01040000000131CA") << 4 << 0 << QList<int>{kLux};
    QTest::newRow("0103000400068409") << 3 << 4 << QList<int>{10000, 1, 1, 1000, 1000, 1000};
    QTest::newRow("01040004000631C9") << 4 << 4 << QList<int>{10000, 1, 1, 1000, 1000, 1000};
    QTest::newRow("01030A04000687D1") << 3 << 0x0A04 << QList<int>{10000, 1, 1, 1000, 1000, 1000};
    QTest::newRow("01030B000001862E") << 3 << 0x0B00 << QList<int>{1};
    QList<int> all24{kLux, -1, -1, -1, 10000, 1, 1, 1000, 1000, 1000};
    all24.resize(24, 0);
    QTest::newRow("01030000001845C0") << 3 << 0 << all24;
}

void TestSensorSim::readsRegisters()
{
    QFETCH(int, function);
    QFETCH(int, start);
    QFETCH(QList<int>, expected);
    QVERIFY2(m_sim->start(kFixedLight), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);

    QList<int> values = readRegisters(client->context(), function, start, int(expected.size()));
    QCOMPARE(values.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        if (expected[i] < 0)
            values[i] = -1;
    QCOMPARE(values, expected);
}

void TestSensorSim::measurementsArePlausible()
{
    QVERIFY2(m_sim->start({"--seed", "7"}), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);

    for (int i = 0; i < 5; ++i) {
        const QList<int> v = readRegisters(client->context(), 3, 0, 4);
        QCOMPARE(v.size(), 4);
        QVERIFY2(v[0] >= 150 && v[0] <= 850, qPrintable(QString::number(v[0])));
        const int hundredthsCelsius = static_cast<std::int16_t>(v[1]);
        QVERIFY2(hundredthsCelsius >= 2100 && hundredthsCelsius <= 2600, qPrintable(QString::number(v[1])));
        QVERIFY2(v[2] >= 3900 && v[2] <= 5100, qPrintable(QString::number(v[2])));
        QVERIFY2(v[3] >= 10090 && v[3] <= 10170, qPrintable(QString::number(v[3])));
    }
}

void TestSensorSim::writtenParameterReadsBack_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("lux"); // register 0 afterwards, from a fixed light level of 500

    QTest::newRow("01060A044E20FFAB") << 0 << 20000 << 1000;
    QTest::newRow("01060A0407D0C87F") << 0 << 2000 << 100;
    QTest::newRow("01060A0500015BD3") << 1 << 1 << kLux;
    QTest::newRow("01060A06FDE82ACD") << 2 << 65000 << kLux;
    QTest::newRow("01060A0705DC391A") << 3 << 1500 << 750;
    QTest::newRow("01060A070002BA12") << 3 << 2 << 1;
    QTest::newRow("01060A0807D0087C") << 4 << 2000 << kLux;
    QTest::newRow("01060A0900019BD0") << 5 << 1 << kLux;
}

void TestSensorSim::writtenParameterReadsBack()
{
    QFETCH(int, row);
    QFETCH(int, value);
    QFETCH(int, lux);
    QVERIFY2(m_sim->start(kFixedLight), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);

    // libmodbus checks that the reply echoes the request.
    QCOMPARE(modbus_write_register(client->context(), 0x0A04 + row, value), 1);
    QCOMPARE(readRegisters(client->context(), 3, 0x0A04 + row, 1), QList<int>{value});
    QCOMPARE(readRegisters(client->context(), 3, 4 + row, 1), QList<int>{value});
    QCOMPARE(readRegisters(client->context(), 3, 0, 1), QList<int>{lux});
}

void TestSensorSim::refusesWithException_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value"); // the count of a read
    QTest::addColumn<int>("expectedErrno");

    QTest::newRow("01050000FF008C3A") << 5 << 0 << 1 << EMBXILFUN;
    QTest::newRow("01100A04000102271017E8") << 16 << 0x0A04 << 10000 << EMBXILFUN;
    QTest::newRow("01030100000185F6") << 3 << 0x0100 << 1 << EMBXILADD;
    QTest::newRow("010400140005700D") << 4 << 20 << 5 << EMBXILADD;
    QTest::newRow("01030A0A0001A7D0") << 3 << 0x0A0A << 1 << EMBXILADD;
    QTest::newRow("01060004000109CB") << 6 << 4 << 1 << EMBXILADD;
    QTest::newRow("01060A0A00016BD0") << 6 << 0x0A0A << 1 << EMBXILADD;
    QTest::newRow("01060A050003DA12") << 6 << 0x0A05 << 3 << EMBXILVAL;
    QTest::newRow("01060A0407CF89B7") << 6 << 0x0A04 << 1999 << EMBXILVAL;
    QTest::newRow("01060A0600006A13") << 6 << 0x0A06 << 0 << EMBXILVAL;
    QTest::newRow("01060B0000008BEE") << 6 << 0x0B00 << 0 << EMBXILVAL;
    QTest::newRow("01060B0000FA0BAD") << 6 << 0x0B00 << 250 << EMBXILVAL;
}

void TestSensorSim::refusesWithException()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(int, expectedErrno);
    QVERIFY2(m_sim->start(kFixedLight), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);
    modbus_t *ctx = client->context();

    std::uint16_t buffer[8] = {};
    const std::uint16_t one = static_cast<std::uint16_t>(value);
    errno = 0;
    int rc = 0;
    switch (function) {
    case 3: rc = modbus_read_registers(ctx, address, value, buffer); break;
    case 4: rc = modbus_read_input_registers(ctx, address, value, buffer); break;
    case 5: rc = modbus_write_bit(ctx, address, value); break;
    case 6: rc = modbus_write_register(ctx, address, value); break;
    case 16: rc = modbus_write_registers(ctx, address, 1, &one); break;
    default: QFAIL("no such call");
    }
    QCOMPARE(rc, -1);
    QCOMPARE(errno, expectedErrno);
    // A refused write changes nothing.
    QCOMPARE(readRegisters(ctx, 3, 4, 6), (QList<int>{10000, 1, 1, 1000, 1000, 1000}));
    QCOMPARE(readRegisters(ctx, 3, 0x0B00, 1), QList<int>{1});
}

void TestSensorSim::answersRawFrame_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("request"); // libmodbus appends the CRC
    QTest::addColumn<QByteArray>("reply");

    const QStringList timed = kFixedLight + QStringList{"--baud", "9600"};
    // The address read is answered whatever the sensor's address, with the address in byte 3.
    QTest::newRow("FA250200000199FE") << kFixedLight << QByteArray::fromHex("FA2502000001")
                                      << QByteArray::fromHex("FA250201005748");
    QTest::newRow("FA250200000199FE at address 7")
        << kFixedLight + QStringList{"--address", "7"} << QByteArray::fromHex("FA2502000001")
        << QByteArray::fromHex("FA2502070054E8");
    QTest::newRow("010300000001840A") << kFixedLight << QByteArray::fromHex("010300000001")
                                      << QByteArray::fromHex("01030201F4B853");
    QTest::newRow("010300000001840A at 9600 baud") << timed << QByteArray::fromHex("010300000001")
                                                   << QByteArray::fromHex("01030201F4B853");
    QTest::newRow("01030000000045CA") << kFixedLight << QByteArray::fromHex("010300000000")
                                      << QByteArray::fromHex("0183030131");
    QTest::newRow("01030000007EC5EA") << kFixedLight << QByteArray::fromHex("01030000007E")
                                      << QByteArray::fromHex("0183030131");
    // A request shorter than 8 bytes: framed by its CRC without timing, by silence with it.
    QTest::newRow("0111C02C") << kFixedLight << QByteArray::fromHex("0111")
                              << QByteArray::fromHex("0191018C50");
    QTest::newRow("0111C02C at 9600 baud") << timed << QByteArray::fromHex("0111")
                                           << QByteArray::fromHex("0191018C50");
    // The echo of an address change comes from the old address.
    QTest::newRow("01060B0000054BED") << kFixedLight << QByteArray::fromHex("01060B000005")
                                      << QByteArray::fromHex("01060B0000054BED");
}

void TestSensorSim::answersRawFrame()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QVERIFY2(m_sim->start(options), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);

    const auto *raw = reinterpret_cast<const std::uint8_t *>(request.constData());
    QCOMPARE(modbus_send_raw_request(client->context(), raw, int(request.size())), request.size() + 2);
    QCOMPARE(client->readRaw(int(reply.size())).toHex(' '), reply.toHex(' '));
}

void TestSensorSim::ignoresFrame_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QList<int>>("scaleAndMode"); // registers 4 and 5 read afterwards

    QTest::newRow("010300000001840B") << QByteArray::fromHex("010300000001840B") << kDefaultScaleAndMode;
    QTest::newRow("0203000000018439") << QByteArray::fromHex("0203000000018439") << kDefaultScaleAndMode;
    QTest::newRow("00030000000185DB") << QByteArray::fromHex("00030000000185DB") << kDefaultScaleAndMode;
    QTest::newRow("0103000000") << QByteArray::fromHex("0103000000") << kDefaultScaleAndMode;
    QTest::newRow("FF") << QByteArray::fromHex("FF") << kDefaultScaleAndMode;
    // A broadcast write is carried out, and never answered.
    QTest::newRow("00060A044E20FE7A") << QByteArray::fromHex("00060A044E20FE7A") << QList<int>{20000, 1};
}

void TestSensorSim::ignoresFrame()
{
    QFETCH(QByteArray, frame);
    QFETCH(QList<int>, scaleAndMode);
    QVERIFY2(m_sim->start(kFixedLight), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);

    // Had the sensor answered the frame, that answer would come first and libmodbus would take
    // it for the reply to this read of two registers, and refuse it.
    QVERIFY(client->writeRaw(frame));
    QCOMPARE(readRegisters(client->context(), 3, 4, 2), scaleAndMode);
}

void TestSensorSim::addressChangeMovesTheSensor()
{
    QVERIFY2(m_sim->start(kFixedLight), qPrintable(m_sim->error()));
    const auto client = connectedClient(1);
    QVERIFY(client);
    modbus_t *ctx = client->context();

    // libmodbus checks that the echo comes from station 1, the old address.
    QCOMPARE(modbus_write_register(ctx, 0x0B00, 7), 1);

    modbus_set_slave(ctx, 7);
    QCOMPARE(readRegisters(ctx, 3, 0, 1), QList<int>{kLux});
    QCOMPARE(readRegisters(ctx, 3, 0x0B00, 1), QList<int>{7});

    const std::uint8_t addressRead[] = {0xFA, 0x25, 0x02, 0x00, 0x00, 0x01};
    QCOMPARE(modbus_send_raw_request(ctx, addressRead, 6), 8);
    QCOMPARE(client->readRaw(7).toHex(' '), QByteArray::fromHex("FA2502070054E8").toHex(' '));

    // The old address is silent now: no answer comes before the reply to the next read.
    const std::uint8_t oldAddressRead[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    QCOMPARE(modbus_send_raw_request(ctx, oldAddressRead, 6), 8);
    QCOMPARE(readRegisters(ctx, 3, 4, 2), kDefaultScaleAndMode);
}

void TestSensorSim::activeUploadSendsFramesUnasked()
{
    QVERIFY2(m_sim->start(kFixedLight + QStringList{"--interval-unit", "20"}), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);
    modbus_t *ctx = client->context();

    QCOMPARE(modbus_write_register(ctx, 0x0A05, 2), 1);
    for (int frame = 0; frame < 3; ++frame) {
        std::uint8_t received[MODBUS_RTU_MAX_ADU_LENGTH] = {};
        // libmodbus sizes the frame from its byte count and refuses it if the CRC is wrong.
        QCOMPARE(modbus_receive_confirmation(ctx, received), 11);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(received), 3).toHex(), QByteArray("010306"));
        QCOMPARE(received[3] << 8 | received[4], kLux);
    }
}

void TestSensorSim::timedLineTakesTheLineTime_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("4800") << 4800;
    QTest::newRow("9600") << 9600;
    QTest::newRow("19200") << 19200;
}

void TestSensorSim::timedLineTakesTheLineTime()
{
    QFETCH(int, baud);
    QVERIFY2(m_sim->start(kFixedLight + QStringList{"--baud", QString::number(baud)}),
             qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);

    // 8 request bytes, 3.5 characters of silence, 7 reply bytes, at 10 bits a character.
    const qint64 lineNanoseconds = qint64(18.5 * 10 * 1e9 / baud);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(readRegisters(client->context(), 3, 0, 1), QList<int>{kLux});
    QVERIFY2(timer.nsecsElapsed() >= lineNanoseconds,
             qPrintable(QStringLiteral("%1 ns, line time %2 ns").arg(timer.nsecsElapsed()).arg(lineNanoseconds)));
}

void TestSensorSim::backToBackRequestsOnATimedLineAreOneBadFrame()
{
    QVERIFY2(m_sim->start(kFixedLight + QStringList{"--baud", "9600"}), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);

    // Without the silence between them, two requests are one 16-byte frame whose CRC is wrong.
    QVERIFY(client->writeRaw(QByteArray::fromHex("010300000001840A010300000001840A")));
    // The next request must follow a silence, or it would join the frame too.
    QTRY_VERIFY(m_sim->log().contains(
        "RX 01 03 00 00 00 01 84 0A 01 03 00 00 00 01 84 0A  (CRC wrong, ignored)"));
    QCOMPARE(readRegisters(client->context(), 3, 4, 2), kDefaultScaleAndMode);
}

void TestSensorSim::piecesComeApart_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<int>>("pieces"); // bytes per burst of the reply 01 03 02 01 F4 B8 53
    QTest::addColumn<QByteArray>("note");
    QTest::newRow("01 03 02 | 01 F4 B8 53 (default)") << QStringList{} << QList<int>{3, 4} << QByteArray("3+4 bytes, 40 ms apart");
    QTest::newRow("01 | 03 02 01 | F4 B8 53") << QStringList{"--split-after", "4,1"} << QList<int>{1, 3, 3}
                                             << QByteArray("1+3+3 bytes, 40 ms apart");
    QTest::newRow("01 03 02 01 F4 B8 | 53 (beyond 7 left out)") << QStringList{"--split-after", "6,7,9"} << QList<int>{6, 1}
                                                               << QByteArray("6+1 bytes, 40 ms apart");
    QTest::newRow("line timing at 19200") << QStringList{"--baud", "19200"} << QList<int>{3, 4} << QByteArray("3+4 bytes, 40 ms apart");
}

void TestSensorSim::piecesComeApart()
{
    QFETCH(QStringList, options);
    QFETCH(QList<int>, pieces);
    QFETCH(QByteArray, note);
    QVERIFY2(m_sim->start(kFixedLight + QStringList{"--pieces", "40"} + options), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);

    QVERIFY(client->writeRaw(QByteArray::fromHex("010300000001840A")));
    QElapsedTimer timer;
    timer.start();
    const QList<QByteArray> bursts = client->readBursts(7);
    QCOMPARE(bursts.join(), QByteArray::fromHex("01030201F4B853"));
    QList<int> sizes;
    for (const QByteArray &burst : bursts)
        sizes.append(int(burst.size()));
    QCOMPARE(sizes, pieces);
    QVERIFY2(timer.elapsed() >= 40 * (pieces.size() - 1), qPrintable(QString::number(timer.elapsed())));
    QTRY_VERIFY(m_sim->log().contains("TX 01 03 02 01 F4 B8 53  (in pieces: " + note + ")"));

    // libmodbus, which reads a reply to its length, takes every reply in pieces.
    QList<int> all24 = readRegisters(client->context(), 3, 0, 24);
    QCOMPARE(all24.size(), 24);
    QCOMPARE(all24.first(), kLux);
}

void TestSensorSim::linkRemovedOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestSensorSim::linkRemovedOnSignal()
{
    QFETCH(int, signal);
    QVERIFY2(m_sim->start(kFixedLight), qPrintable(m_sim->error()));
    QVERIFY(QFileInfo(m_sim->linkPath()).isSymLink());

    QCOMPARE(::kill(pid_t(m_sim->process().processId()), signal), 0);
    QVERIFY(m_sim->process().waitForFinished(5000));
    QCOMPARE(m_sim->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_sim->process().exitCode(), 0);
    QVERIFY(!QFileInfo(m_sim->linkPath()).isSymLink());
}

void TestSensorSim::linkRemovedAtParentsEnd()
{
    QProcess shell;
    QSignalSpy output(&shell, &QProcess::readyReadStandardOutput);
    shell.start("/bin/sh", {"-c", "\"$0\" --dir \"$1\" >/dev/null & echo $!; wait",
                            SensorProcess::program(), m_dir->path()});
    QVERIFY(output.wait(5000));
    m_orphan = shell.readAllStandardOutput().trimmed().toInt();
    QVERIFY(m_orphan > 0);
    QTRY_VERIFY(QFileInfo(m_sim->linkPath()).isSymLink());

    shell.kill();
    QVERIFY(shell.waitForFinished(5000));
    QTRY_VERIFY(!QFileInfo(m_sim->linkPath()).isSymLink());
}

void TestSensorSim::existingEntryLeftAlone_data()
{
    QTest::addColumn<QString>("linkTarget"); // empty: a plain file
    QTest::newRow("plain file") << QString();
    QTest::newRow("link to a live device") << QStringLiteral("/dev/null");
}

void TestSensorSim::existingEntryLeftAlone()
{
    QFETCH(QString, linkTarget);
    const QString path = m_sim->linkPath();
    if (linkTarget.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
    } else {
        QVERIFY(QFile::link(linkTarget, path));
    }

    QProcess sim;
    sim.start(SensorProcess::program(), {"--dir", m_dir->path()});
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 1);
    QVERIFY(sim.readAllStandardError().contains("COM4"));
    if (linkTarget.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("mine"));
    } else {
        QCOMPARE(QFileInfo(path).symLinkTarget(), linkTarget);
    }
}

void TestSensorSim::staleLinkReplaced()
{
    // What a sensor killed outright leaves: a link to a terminal that is gone.
    QVERIFY(QFile::link(QStringLiteral("/dev/pts/987654"), m_sim->linkPath()));
    QVERIFY2(m_sim->start(kFixedLight), qPrintable(m_sim->error()));
    QVERIFY(QFileInfo(m_sim->linkPath()).symLinkTarget() != QStringLiteral("/dev/pts/987654"));
    const auto client = connectedClient();
    QVERIFY(client);
    QCOMPARE(readRegisters(client->context(), 3, 0, 1), QList<int>{kLux});
}

void TestSensorSim::badOptionRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--com 0") << QStringList{"--com", "0"};
    QTest::newRow("--com 17") << QStringList{"--com", "17"};
    QTest::newRow("--address 250") << QStringList{"--address", "250"};
    QTest::newRow("--address 0") << QStringList{"--address", "0"};
    QTest::newRow("--baud 9600x") << QStringList{"--baud", "9600x"};
    QTest::newRow("--lux -1") << QStringList{"--lux", "-1"};
    QTest::newRow("--interval-unit 0") << QStringList{"--interval-unit", "0"};
    QTest::newRow("--seed") << QStringList{"--seed"};
    QTest::newRow("--frobnicate 1") << QStringList{"--frobnicate", "1"};
    QTest::newRow("--pieces 0") << QStringList{"--pieces", "0"};
    QTest::newRow("--pieces 1001") << QStringList{"--pieces", "1001"};
    QTest::newRow("--split-after 0") << QStringList{"--pieces", "16", "--split-after", "0"};
    QTest::newRow("--split-after 3,") << QStringList{"--pieces", "16", "--split-after", "3,"};
    QTest::newRow("--split-after 3 without --pieces") << QStringList{"--split-after", "3"};
}

void TestSensorSim::badOptionRefused()
{
    QFETCH(QStringList, arguments);
    QProcess sim;
    sim.start(SensorProcess::program(), QStringList{"--dir", m_dir->path()} + arguments);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(!sim.readAllStandardError().isEmpty());
    QVERIFY(!QFileInfo(m_sim->linkPath()).isSymLink());
}

// --help and --version answer on standard output and end, as the other two programs do; the
// manual pages are made from these answers.
void TestSensorSim::answersWithoutALink_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::newRow("--version") << QStringList{"--version"} << QByteArray("kv4730-sim " KV4730_VERSION "\n");
    QTest::newRow("--com 5 --version") << QStringList{"--com", "5", "--version"}
                                       << QByteArray("kv4730-sim " KV4730_VERSION "\n");
    QTest::newRow("--help") << QStringList{"--help"} << QByteArray("Usage: kv4730-sim [options]\n");
}

void TestSensorSim::answersWithoutALink()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, firstLine);
    QProcess sim;
    sim.start(SensorProcess::program(), QStringList{"--dir", m_dir->path()} + arguments);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    const QByteArray output = sim.readAllStandardOutput();
    QCOMPARE(output.left(output.indexOf('\n') + 1), firstLine);
    QCOMPARE(sim.readAllStandardError(), QByteArray());
    QVERIFY(QDir(m_dir->path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
}

void TestSensorSim::defaultLinkIsWhereTheToolLooks_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("copied folder: beside the program") << false;
    QTest::newRow("installed: the user's configuration directory") << true;
}

void TestSensorSim::defaultLinkIsWhereTheToolLooks()
{
    QFETCH(bool, installed);
    InstalledLayout layout;
    QVERIFY(layout.isValid());
    const QString bin = installed ? layout.binDir() : m_dir->path();
    const QString program = bin + QStringLiteral("/kv4730-sim");
    QVERIFY(QFile::copy(SensorProcess::program(), program));

    // The sensor's own reckoning of the place, in plain C++, against the tool's.
    const QString link = programDataDir(bin) + QStringLiteral("/COM9");
    QProcess sim;
    sim.start(program, {"--com", "9", "--lux", "1"});
    QVERIFY(sim.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink() || sim.state() == QProcess::NotRunning, 5000);
    QVERIFY2(QFileInfo(link).isSymLink(), sim.readAll().constData());
    if (installed)
        QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"kv4730-sim"});
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QVERIFY(!QFileInfo(link).isSymLink());
}

QTEST_GUILESS_MAIN(TestSensorSim)
#include "tst_sensor_sim.moc"
