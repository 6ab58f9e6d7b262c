// The virtual sensor checked by an independent Modbus RTU implementation: libmodbus as the
// master on the sensor's pseudo-terminal. Where libmodbus cannot build a frame (a wrong CRC,
// the sensor's own address read), the bytes are written past it and the expected replies are
// given as wire bytes.

#include "modbus_client.h"
#include "storage/program_data_dir.h"
#include "support/installed_layout.h"
#include "support/sensor_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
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

// "station 5: requests 1, ...": a line of the summary the bus prints as it ends.
QString counts(int station, const QString &numbers)
{
    return QStringLiteral("station %1: %2").arg(station).arg(numbers);
}

// The counts of a summary line in order: requests, replies, exceptions, uploads, pieces, noise,
// silent, late, collided, wrong rate.
QString numbers(std::initializer_list<int> values)
{
    static const char *const names[] = {"requests", "replies", "exceptions", "uploads", "pieces",
                                        "noise", "silent", "late", "collided", "wrong rate"};
    QStringList parts;
    int i = 0;
    for (const int v : values)
        parts.append(QStringLiteral("%1 %2").arg(QLatin1String(names[i++])).arg(v));
    return parts.join(QStringLiteral(", "));
}

int bitsApart(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return -1;
    int bits = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        bits += qPopulationCount(quint8(a[i] ^ b[i]));
    return bits;
}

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
    void requestsAtOnceAfterOpeningAreEachHeard_data();
    void requestsAtOnceAfterOpeningAreEachHeard();
    void firstRequestAfterOpeningIsAnsweredInTime();
    void piecesComeApart_data();
    void piecesComeApart();
    void busFaultsCountedAsMade_data();
    void busFaultsCountedAsMade();
    void stationsKeepTheirOwnState();
    void twinsUploadTogetherAndCollide();
    void noiseIsRepeatableWithASeed();
    void masterAtAnotherRateMishearsTheSensors();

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
    void installedLinkFollowsTheBaseDirectoryRules_data();
    void installedLinkFollowsTheBaseDirectoryRules();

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
    // Bytes sent before the sensor saw the line opened have lost their timing (see
    // requestsAtOnceAfterOpeningAreEachHeard); these are heard as they come.
    QTRY_VERIFY(m_sim->log().contains("the other side opened the line"));

    // Without the silence between them, two requests are one 16-byte frame whose CRC is wrong.
    QVERIFY(client->writeRaw(QByteArray::fromHex("010300000001840A010300000001840A")));
    // The next request must follow a silence, or it would join the frame too.
    QTRY_VERIFY(m_sim->log().contains(
        "RX 01 03 00 00 00 01 84 0A 01 03 00 00 00 01 84 0A  (CRC wrong, ignored)"));
    QCOMPARE(readRegisters(client->context(), 3, 4, 2), kDefaultScaleAndMode);
}

void TestSensorSim::requestsAtOnceAfterOpeningAreEachHeard_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("gapMs"); // from one write to the next: the request's line time and 3.5 characters
    QTest::addColumn<QByteArrayList>("probes");
    QTest::addColumn<QByteArray>("replies");

    const QStringList bus = kFixedLight + QStringList{"--stations", "1,2,3"};
    const QByteArrayList scan{QByteArray::fromHex("010300000001840A"), QByteArray::fromHex("0203000000018439"),
                              QByteArray::fromHex("03030000000185E8")};
    const QByteArray scanned = QByteArray::fromHex("01030201F4B853" "02030201F4FC53" "03030201F4C193");
    QTest::newRow("untimed") << bus << 1 << scan << scanned;
    // 8 characters and 3.5 of silence: 12 ms at 9600 baud, 6 ms at 19200; 3.8 ms at 38400,
    // where the silence is 1.75 ms whatever the rate.
    QTest::newRow("9600 baud") << bus + QStringList{"--baud", "9600"} << 14 << scan << scanned;
    QTest::newRow("19200 baud") << bus + QStringList{"--baud", "19200"} << 7 << scan << scanned;
    QTest::newRow("38400 baud") << bus + QStringList{"--baud", "38400"} << 5 << scan << scanned;
    // A request of 4 bytes (a function the sensor refuses) ahead of one of 8.
    const QByteArrayList shortFirst{QByteArray::fromHex("0111C02C"), QByteArray::fromHex("0203000000018439")};
    const QByteArray refusedThenRead = QByteArray::fromHex("0191018C50" "02030201F4FC53");
    QTest::newRow("untimed, 4 bytes first") << bus << 1 << shortFirst << refusedThenRead;
    QTest::newRow("9600 baud, 4 bytes first") << bus + QStringList{"--baud", "9600"} << 14 << shortFirst
                                              << refusedThenRead;
}

void TestSensorSim::requestsAtOnceAfterOpeningAreEachHeard()
{
    QFETCH(QStringList, options);
    QFETCH(int, gapMs);
    QFETCH(QByteArrayList, probes);
    QFETCH(QByteArray, replies);
    QVERIFY2(m_sim->start(options), qPrintable(m_sim->error()));
    // A fast scan: the master opens the line and probes at once, each request on its own,
    // before the sensor has answered anything.
    const auto client = connectedClient();
    QVERIFY(client);
    // A sensor that wakes late reads two requests at once, and cannot tell them from one
    // frame sent without the silence: a loaded machine is given some room.
    for (const QByteArray &probe : probes) {
        QVERIFY(client->writeRaw(probe));
        QThread::msleep(gapMs + 10);
    }
    const QByteArray received = client->readRaw(int(replies.size()));
    if (received != replies)
        qInfo().noquote() << (QTest::qWait(200), m_sim->log());
    QCOMPARE(received.toHex(' '), replies.toHex(' '));
    // Each request is one frame, and nothing else was taken for one.
    QTRY_COMPARE(m_sim->log().count("RX "), probes.size());
}

// A sensor on a real line hears a master from its first byte: the first request after the line
// is opened is answered as soon as any other, never when the sensor next looks for a master.
void TestSensorSim::firstRequestAfterOpeningIsAnsweredInTime()
{
    QVERIFY2(m_sim->start(kFixedLight + QStringList{"--turnaround", "0"}), qPrintable(m_sim->error()));
    constexpr int Opens = 8;
    int slow = 0;
    for (int i = 0; i < Opens; ++i) {
        const auto client = connectedClient();
        QVERIFY(client);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(client->writeRaw(QByteArray::fromHex("010300000001840A")));
        QCOMPARE(client->readRaw(7).toHex(), QByteArray("01030201f4b853"));
        // A loaded machine may wake the sensor late once; a sensor that looks for a master
        // now and then is late every other time.
        if (timer.elapsed() > 10)
            ++slow;
    }
    QVERIFY2(slow <= 1, qPrintable(QStringLiteral("%1 of %2 first requests answered late").arg(slow).arg(Opens)));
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

// Each row: the bus, what a small master sends and what it gets back, and the summary the bus
// prints at its end. An exchange is "[BAUD ]REQUEST -> [~]REPLY[ @MS]": no reply means none
// comes; ~ a reply one bit away from the one given; @MS a reply no sooner than MS after the
// request.
void TestSensorSim::busFaultsCountedAsMade_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("exchanges");
    QTest::addColumn<QStringList>("summary"); // empty: the log has none

    const QString read1 = QStringLiteral("010300000001840A");
    const QString reply1 = QStringLiteral("01030201F4B853");
    const QString read5 = QStringLiteral("050300000001858E");
    const QString reply5 = QStringLiteral("05030201F44993");
    const QString addressRead = QStringLiteral("FA250200000199FE");
    const QStringList bus{"--stations", "1,5"};

    QTest::newRow("one sensor, no new option: no summary")
        << QStringList{} << QStringList{read1 + " -> " + reply1} << QStringList{};
    QTest::newRow("1,5,12-14: each at its address, 7 absent, an exception counted")
        << QStringList{"--stations", "1,5,12-14"}
        << QStringList{read1 + " -> " + reply1, read5 + " -> " + reply5, "0C03000000018517 -> 0C030201F49592",
                       "070300000001846C -> ", "050300000000444E -> 05830340F0"}
        << QStringList{counts(1, numbers({1, 1, 0, 0, 0, 0, 0, 0, 0, 0})),
                       counts(5, numbers({2, 2, 1, 0, 0, 0, 0, 0, 0, 0})),
                       counts(12, numbers({1, 1, 0, 0, 0, 0, 0, 0, 0, 0})),
                       counts(13, numbers({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))};
    // FA 25 02 01 00 57 48 and FA 25 02 05 00 55 88 at once: both sensors with no turnaround
    // beyond the silence, so that neither starts before the other.
    QTest::newRow("FA250200000199FE: replies of 1 and 5 collide")
        << bus + QStringList{"--turnaround", "0"} << QStringList{addressRead + " -> FA250201005508"}
        << QStringList{"address read (FA 25): " + numbers({1, 1, 0, 0, 0, 0, 0, 0, 1, 0})};
    QTest::newRow("--silent 5")
        << bus + QStringList{"--silent", "5"}
        << QStringList{read5 + " -> ", read5 + " -> ", read1 + " -> " + reply1, addressRead + " -> FA250201005748"}
        << QStringList{counts(1, numbers({1, 1, 0, 0, 0, 0, 0, 0, 0, 0})),
                       counts(5, numbers({2, 0, 0, 0, 0, 0, 2, 0, 0, 0})),
                       "address read (FA 25): " + numbers({1, 1, 0, 0, 0, 0, 1, 0, 0, 0})};
    QTest::newRow("--late 5:150")
        << bus + QStringList{"--late", "5:150"}
        << QStringList{read5 + " -> " + reply5 + " @150", read1 + " -> " + reply1, read5 + " -> " + reply5 + " @150"}
        << QStringList{counts(5, numbers({2, 2, 0, 0, 0, 0, 0, 2, 0, 0}))};
    QTest::newRow("--turnaround 5:60, station 1 at the default")
        << bus + QStringList{"--turnaround", "5:60"}
        << QStringList{read5 + " -> " + reply5 + " @60", read1 + " -> " + reply1}
        << QStringList{counts(5, numbers({1, 1, 0, 0, 0, 0, 0, 0, 0, 0})), counts(1, numbers({1, 1, 0, 0, 0, 0, 0, 0, 0, 0}))};
    // 05 03 02 01 F4 49 93 and the twin's copy a character later: the AND, and the twin's last byte.
    QTest::newRow("--twin 5")
        << bus + QStringList{"--twin", "5", "--lux", "500"}
        << QStringList{read5 + " -> 0501020000400193", read1 + " -> " + reply1}
        << QStringList{counts(5, numbers({1, 1, 0, 0, 0, 0, 0, 0, 1, 0}))};
    // FA 25 02 01 00 57 48, and the same a character later.
    QTest::newRow("--twin 1: FA250200000199FE answered twice")
        << QStringList{"--twin", "1"} << QStringList{addressRead + " -> FA20000000004048"}
        << QStringList{counts(1, numbers({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
                       "address read (FA 25): " + numbers({1, 1, 0, 0, 0, 0, 0, 0, 1, 0})};
    QTest::newRow("--line-baud 19200, the master at 9600, then at 19200")
        << bus + QStringList{"--line-baud", "19200"}
        << QStringList{"9600 " + read5 + " -> ", "19200 " + read5 + " -> " + reply5, "4800 " + read1 + " -> "}
        << QStringList{counts(1, numbers({1, 0, 0, 0, 0, 0, 0, 0, 0, 1})),
                       counts(5, numbers({2, 1, 0, 0, 0, 0, 0, 0, 0, 1}))};
    QTest::newRow("--noise 1: one bit in every frame")
        << bus + QStringList{"--noise", "1", "--seed", "3"}
        << QStringList{read1 + " -> ~" + reply1, read5 + " -> ~" + reply5, read5 + " -> ~" + reply5}
        << QStringList{counts(1, numbers({1, 1, 0, 0, 0, 1, 0, 0, 0, 0})),
                       counts(5, numbers({2, 2, 0, 0, 0, 2, 0, 0, 0, 0}))};
    QTest::newRow("--noise 0: none")
        << bus + QStringList{"--noise", "0"} << QStringList{read1 + " -> " + reply1}
        << QStringList{counts(1, numbers({1, 1, 0, 0, 0, 0, 0, 0, 0, 0}))};
    QTest::newRow("--pieces 16, counted per station")
        << bus + QStringList{"--pieces", "16"}
        << QStringList{read1 + " -> " + reply1, read5 + " -> " + reply5, read5 + " -> " + reply5}
        << QStringList{counts(1, numbers({1, 1, 0, 0, 1, 0, 0, 0, 0, 0})),
                       counts(5, numbers({2, 2, 0, 0, 2, 0, 0, 0, 0, 0})), "3 frames sent in pieces"};
}

void TestSensorSim::busFaultsCountedAsMade()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, exchanges);
    QFETCH(QStringList, summary);
    QVERIFY2(m_sim->start(QStringList{"--lux", QString::number(kLux), "--seed", "1"} + options), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);

    static const QRegularExpression form(QStringLiteral("^(?:(\\d+) )?([0-9A-F]+) -> (~?)([0-9A-F]*)(?: @(\\d+))?$"));
    for (const QString &exchange : exchanges) {
        const auto m = form.match(exchange);
        QVERIFY2(m.hasMatch(), qPrintable(exchange));
        QVERIFY(client->setBaud(m.captured(1).isEmpty() ? 9600 : m.captured(1).toInt()));
        const QByteArray reply = QByteArray::fromHex(m.captured(4).toLatin1());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(client->writeRaw(QByteArray::fromHex(m.captured(2).toLatin1())));
        // With no reply due, a while without one shows that none comes.
        const QByteArray received = client->readRaw(reply.isEmpty() ? 1 : int(reply.size()), reply.isEmpty() ? 300 : 2000);
        const qint64 elapsed = timer.elapsed();
        if (!m.captured(3).isEmpty())
            QVERIFY2(bitsApart(received, reply) == 1, qPrintable(exchange + ": " + received.toHex(' ')));
        else
            QVERIFY2(received == reply, qPrintable(exchange + ": " + received.toHex(' ') + "\n" + m_sim->log()));
        if (!m.captured(5).isEmpty())
            QVERIFY2(elapsed >= m.captured(5).toInt(), qPrintable(exchange + ": " + QString::number(elapsed) + " ms"));
    }
    QVERIFY(m_sim->stop());
    const QByteArray log = m_sim->log();
    for (const QString &line : summary)
        QVERIFY2(log.contains("-- " + line.toUtf8() + "\n"), qPrintable(line + "\n" + log));
    if (summary.isEmpty())
        QVERIFY2(!log.contains("-- station"), log.constData());
}

// Every sensor of the bus is one of its own: a parameter, an address change and the upload mode
// written to one leave the others as they were.
void TestSensorSim::stationsKeepTheirOwnState()
{
    QVERIFY2(m_sim->start(kFixedLight + QStringList{"--stations", "1,5", "--interval-unit", "20"}),
             qPrintable(m_sim->error()));
    const auto client = connectedClient(5);
    QVERIFY(client);
    modbus_t *ctx = client->context();

    QCOMPARE(modbus_write_register(ctx, 0x0A04, 20000), 1);
    QCOMPARE(modbus_write_register(ctx, 0x0B00, 7), 1);
    modbus_set_slave(ctx, 7);
    QCOMPARE(readRegisters(ctx, 3, 0, 1), QList<int>{2 * kLux});
    QCOMPARE(readRegisters(ctx, 3, 0x0B00, 1), QList<int>{7});
    modbus_set_slave(ctx, 1);
    QCOMPARE(readRegisters(ctx, 3, 0, 1), QList<int>{kLux});
    QCOMPARE(readRegisters(ctx, 3, 0x0B00, 1), QList<int>{1});
    // Nobody is left at 5.
    QVERIFY(client->writeRaw(QByteArray::fromHex("050300000001858E")));
    QCOMPARE(client->readRaw(1, 300), QByteArray());

    // Active upload at 7 only; 1 still answers between its frames.
    modbus_set_slave(ctx, 7);
    QCOMPARE(modbus_write_register(ctx, 0x0A05, 2), 1);
    for (int frame = 0; frame < 3; ++frame) {
        std::uint8_t received[MODBUS_RTU_MAX_ADU_LENGTH] = {};
        QCOMPARE(modbus_receive_confirmation(ctx, received), 11);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(received), 5).toHex(), QByteArray("07030603e8"));
    }
    QVERIFY(m_sim->stop());
    const QString log = QString::fromUtf8(m_sim->log());
    QVERIFY2(log.contains(QStringLiteral("-- station 1: requests 2, replies 2, exceptions 0, uploads 0,")), qPrintable(log));
    // The frames on their way when the sensor ended count too.
    static const QRegularExpression moved(QStringLiteral("-- station 5 \\(now 7\\): requests 5, replies 5, exceptions 0, uploads (\\d+),"));
    const auto m = moved.match(log);
    QVERIFY2(m.hasMatch() && m.captured(1).toInt() >= 3, qPrintable(log));
}

// Two sensors at one address both take a write, and so both start their upload periods at once:
// every upload frame is the two colliding, the twin's a character later.
void TestSensorSim::twinsUploadTogetherAndCollide()
{
    QVERIFY2(m_sim->start(kFixedLight + QStringList{"--twin", "1", "--interval-unit", "20"}), qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);

    // The two echoes of 01 06 0A 05 00 02 1B D2, the second a character later.
    QVERIFY(client->writeRaw(QByteArray::fromHex("01060A0500021BD2")));
    QCOMPARE(client->readRaw(9).toHex(' '), QByteArray::fromHex("0100020000000212D2").toHex(' '));
    for (int frame = 0; frame < 3; ++frame) {
        const QByteArray upload = client->readRaw(12);
        QCOMPARE(upload.size(), 12);
        // 01 03 06 01 F4 … AND FF 01 03 06 01 F4 …
        QCOMPARE(upload.left(5).toHex(' '), QByteArray::fromHex("0101020000").toHex(' '));
    }
    QVERIFY(m_sim->stop());
    static const QRegularExpression row(QStringLiteral("-- station 1: requests 1, replies 1, exceptions 0, uploads (\\d+), pieces 0, noise 0, silent 0, late 0, collided (\\d+), wrong rate 0\n"));
    const auto m = row.match(QString::fromUtf8(m_sim->log()));
    QVERIFY2(m.hasMatch(), m_sim->log().constData());
    QVERIFY(m.captured(1).toInt() >= 3);
    QCOMPARE(m.captured(2).toInt(), m.captured(1).toInt() + 1);
}

// The noise hits the same frames at the same bits on every run with one seed, and the bus
// counts each frame it hit.
void TestSensorSim::noiseIsRepeatableWithASeed()
{
    QList<QByteArray> runs;
    for (int run = 0; run < 2; ++run) {
        SensorProcess sim(m_dir->path());
        QVERIFY2(sim.start(kFixedLight + QStringList{"--noise", "0.4", "--seed", "11"}), qPrintable(sim.error()));
        ModbusClient client(sim.linkPath(), 1);
        QVERIFY(client.connect());
        QByteArray received;
        int hit = 0;
        for (int i = 0; i < 16; ++i) {
            QVERIFY(client.writeRaw(QByteArray::fromHex("010300000001840A")));
            const QByteArray reply = client.readRaw(7);
            QCOMPARE(reply.size(), 7);
            const int bits = bitsApart(reply, QByteArray::fromHex("01030201F4B853"));
            QVERIFY(bits == 0 || bits == 1);
            hit += bits;
            received += reply;
        }
        QVERIFY(hit > 0 && hit < 16);
        QVERIFY(sim.stop());
        QVERIFY2(sim.log().contains(", noise " + QByteArray::number(hit) + ", "), sim.log().constData());
        QCOMPARE(sim.log().count("noise: bit "), hit);
        runs.append(received);
    }
    QCOMPARE(runs[0].toHex(' '), runs[1].toHex(' '));
}

// What the sensors send while the master listens at another rate reaches it as garbage, as many
// bytes as the log says.
void TestSensorSim::masterAtAnotherRateMishearsTheSensors()
{
    QVERIFY2(m_sim->start(kFixedLight + QStringList{"--line-baud", "9600", "--interval-unit", "200"}),
             qPrintable(m_sim->error()));
    const auto client = connectedClient();
    QVERIFY(client);
    // The upload mode set at the sensors' rate; the first frame comes 200 ms later.
    QCOMPARE(modbus_write_register(client->context(), 0x0A05, 2), 1);
    QVERIFY(client->setBaud(19200));
    const QByteArray received = client->readRaw(64, 300);
    QVERIFY(m_sim->stop());
    static const QRegularExpression upload(QStringLiteral("TX 01 03 06 [^\n]*active upload, the master listens at 19200: it reads (\\d+) bytes\\)"));
    const auto m = upload.match(QString::fromUtf8(m_sim->log()));
    QVERIFY2(m.hasMatch(), m_sim->log().constData());
    QCOMPARE(received.size(), m.captured(1).toInt());
    QVERIFY(!received.startsWith(QByteArray::fromHex("010306")));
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
    QTest::newRow("--stations 0") << QStringList{"--stations", "0"};
    QTest::newRow("--stations 1,250") << QStringList{"--stations", "1,250"};
    QTest::newRow("--stations 5-3") << QStringList{"--stations", "5-3"};
    QTest::newRow("--stations 1,1-3 (1 twice)") << QStringList{"--stations", "1,1-3"};
    QTest::newRow("--stations 1,") << QStringList{"--stations", "1,"};
    QTest::newRow("--address 3 --stations 1,5") << QStringList{"--address", "3", "--stations", "1,5"};
    QTest::newRow("--noise 1.5") << QStringList{"--noise", "1.5"};
    QTest::newRow("--noise nan") << QStringList{"--noise", "nan"};
    QTest::newRow("--silent 7, not on the bus") << QStringList{"--stations", "1,5", "--silent", "7"};
    QTest::newRow("--twin 2, not at the one address") << QStringList{"--twin", "2"};
    QTest::newRow("--late 1") << QStringList{"--late", "1"};
    QTest::newRow("--late 1:0") << QStringList{"--late", "1:0"};
    QTest::newRow("--late 9:10, not on the bus") << QStringList{"--late", "9:10"};
    QTest::newRow("--line-baud 19200 --baud 9600") << QStringList{"--line-baud", "19200", "--baud", "9600"};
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

// An installed sensor takes the configuration directory as the tool does: XDG_CONFIG_HOME when it
// is an absolute path, else HOME/.config when HOME is one; a relative value is never taken from
// the working directory. With neither there is no place for the link, which it says in one line.
void TestSensorSim::installedLinkFollowsTheBaseDirectoryRules_data()
{
    const QString unset = QStringLiteral("<unset>");
    QTest::addColumn<QString>("xdgConfigHome"); // "@" stands for the test's root directory
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("linkDir");       // empty: refused
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("XDG_CONFIG_HOME absolute") << "@/xdg" << "@/home" << "@/xdg/kv4730-tool" << QByteArray();
    QTest::newRow("XDG_CONFIG_HOME absolute, not clean") << "@/xdg/../xdg/" << "@/home" << "@/xdg/kv4730-tool" << QByteArray();
    QTest::newRow("XDG_CONFIG_HOME relative: HOME/.config") << "xdg" << "@/home" << "@/home/.config/kv4730-tool" << QByteArray();
    QTest::newRow("XDG_CONFIG_HOME empty: HOME/.config") << "" << "@/home" << "@/home/.config/kv4730-tool" << QByteArray();
    QTest::newRow("XDG_CONFIG_HOME unset: HOME/.config") << unset << "@/home" << "@/home/.config/kv4730-tool" << QByteArray();
    QTest::newRow("HOME relative, XDG_CONFIG_HOME unset")
        << unset << "home" << QString()
        << QByteArray("HOME is not an absolute path (home), and XDG_CONFIG_HOME is not set");
    QTest::newRow("both relative") << "xdg" << "home" << QString()
        << QByteArray("HOME is not an absolute path (home), and XDG_CONFIG_HOME is not an absolute path (xdg)");
    QTest::newRow("HOME unset, XDG_CONFIG_HOME empty")
        << "" << unset << QString() << QByteArray("HOME is not set, and XDG_CONFIG_HOME is empty");
}

void TestSensorSim::installedLinkFollowsTheBaseDirectoryRules()
{
    QFETCH(QString, xdgConfigHome);
    QFETCH(QString, home);
    QFETCH(QString, linkDir);
    QFETCH(QByteArray, message);
    InstalledLayout layout;
    QVERIFY(layout.isValid());
    const QString program = layout.install(SensorProcess::program());
    QVERIFY(!program.isEmpty());
    const QString root = layout.root();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto put = [&](const QString &name, const QString &value) {
        environment.remove(name);
        if (value != QStringLiteral("<unset>"))
            environment.insert(name, QString(value).replace(u'@', root));
    };
    put(QStringLiteral("XDG_CONFIG_HOME"), xdgConfigHome);
    put(QStringLiteral("HOME"), home);

    QProcess sim;
    sim.setProcessEnvironment(environment);
    // A relative variable taken as it is would put the link under the working directory.
    sim.setWorkingDirectory(root);
    sim.start(program, {"--com", "9", "--lux", "1"});
    QVERIFY(sim.waitForStarted(5000));
    if (linkDir.isEmpty()) {
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 1);
        const QByteArray error = sim.readAllStandardError();
        QCOMPARE(error.count('\n'), 1);
        QVERIFY2(error.contains(message), error.constData());
    } else {
        const QString link = QString(linkDir).replace(u'@', root) + QStringLiteral("/COM9");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink() || sim.state() == QProcess::NotRunning, 5000);
        QVERIFY2(QFileInfo(link).isSymLink(), sim.readAll().constData());
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
    }
    if (!xdgConfigHome.startsWith(u'@'))
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/xdg")));
    if (!home.startsWith(u'@'))
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/home")));
}

QTEST_GUILESS_MAIN(TestSensorSim)
#include "tst_sensor_sim.moc"
