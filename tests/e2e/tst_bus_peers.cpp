// Three masters on one virtual bus of sensors at 1, 5 and 12: libmodbus, mbpoll (a generic
// Modbus tool, as an integrator would point at the line) and the window. Each reads every
// station's illuminance and parameters; all three must read what the bus says it served, and
// the same as one another.

#include "e2e_suites.h"
#include "modbus/parameter_map.h"
#include "serial_window.h"
#include "support/sensor_process.h"

#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <modbus.h>

#include <memory>

namespace {

const QList<int> kStations{1, 5, 12};
// The lux register, then the parameters the window shows in its rows 0 to 3 (scale, mode,
// upload interval, correction), where the window reads them: registers 4 to 7.
constexpr int kLux = 0;
constexpr int kFirstParameter = 4;
constexpr int kParameters = 4;

// (station, register) -> value read.
using Readings = QMap<QPair<int, int>, int>;
// (station, register) -> the text the window shows for it.
using Texts = QMap<QPair<int, int>, QString>;

// "station/register=value ...", so that a failed comparison shows both sides whole.
template <typename Map>
QString describe(const Map &map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts.append(QStringLiteral("%1/%2=%3").arg(it.key().first).arg(it.key().second).arg(it.value()));
    return parts.join(QLatin1Char(' '));
}

// The texts the window shows for these readings: the lux as a number, a parameter as its row
// shows it.
Texts asShown(const Readings &readings)
{
    Texts texts;
    for (auto it = readings.cbegin(); it != readings.cend(); ++it) {
        const int reg = it.key().second;
        texts.insert(it.key(), reg == kLux ? QString::number(it.value())
                                           : QString::fromStdString(parameterText(reg - kFirstParameter,
                                                                                  std::uint16_t(it.value()))));
    }
    return texts;
}

// What the bus answered, from its log: each request line (RX) with the reply line (TX) that
// follows it. A register served with two values would be a bus that changed under the test.
Readings servedByTheBus(const QByteArray &log, bool *consistent)
{
    Readings served;
    *consistent = true;
    QByteArray request;
    for (const QByteArray &line : log.split('\n')) {
        const qsizetype at = line.indexOf(' ');
        QByteArray frame = line.mid(at + 4);
        if (const qsizetype note = frame.indexOf("  ("); note >= 0)
            frame.truncate(note);
        const QByteArray bytes = QByteArray::fromHex(frame);
        if (line.mid(at + 1, 3) == "RX ") {
            request = bytes;
            continue;
        }
        if (line.mid(at + 1, 3) != "TX " || request.size() != 8 || bytes.size() < 5)
            continue;
        const auto u8 = [](const QByteArray &b, int i) { return int(std::uint8_t(b[i])); };
        const int function = u8(request, 1);
        if ((function != 3 && function != 4) || u8(bytes, 1) != function || u8(bytes, 0) != u8(request, 0))
            continue;
        const int start = u8(request, 2) << 8 | u8(request, 3);
        for (int i = 0; 3 + 2 * i + 1 < bytes.size() - 2 && i < u8(bytes, 2) / 2; ++i) {
            const QPair<int, int> key{u8(bytes, 0), start + i};
            const int value = u8(bytes, 3 + 2 * i) << 8 | u8(bytes, 4 + 2 * i);
            if (served.contains(key) && served.value(key) != value)
                *consistent = false;
            served.insert(key, value);
        }
        request.clear();
    }
    return served;
}

} // namespace

class TestBusPeers : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void mastersReadWhatTheBusServed_data();
    void mastersReadWhatTheBusServed();

private:
    // libmodbus gives the stations parameters of their own, so that their readings differ.
    bool setUpStations(const QList<int> &silent);
    Readings readWithLibmodbus();
    Readings readWithMbpoll();
    Texts readWithTheWindow(const QList<int> &silent);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SensorProcess> m_bus;
};

void TestBusPeers::cleanup()
{
    if (QTest::currentTestFailed() && m_bus)
        qWarning("virtual bus log:\n%s", m_bus->log().constData());
    m_bus.reset();
    m_dir.reset();
}

bool TestBusPeers::setUpStations(const QList<int> &silent)
{
    modbus_t *ctx = modbus_new_rtu(m_bus->linkPath().toLocal8Bit().constData(), 9600, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return false;
    }
    modbus_set_response_timeout(ctx, 0, 300000);
    // Station 5 at scale 2, station 12 at scale 0.5 with a correction of 1.5: 1000 and 375 lx.
    // Written where the sensor takes writes, 0x0A04 on; read back in registers 4 to 9.
    const struct { int station, reg, value; } writes[] = {
        {5, 0x0A04, 20000}, {12, 0x0A04, 5000}, {12, 0x0A07, 1500}};
    bool ok = true;
    for (const auto &w : writes) {
        modbus_set_slave(ctx, w.station);
        // A silent sensor carries the write out without an echo.
        ok = ok && (modbus_write_register(ctx, w.reg, w.value) == 1 || silent.contains(w.station));
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return ok;
}

Readings TestBusPeers::readWithLibmodbus()
{
    Readings readings;
    modbus_t *ctx = modbus_new_rtu(m_bus->linkPath().toLocal8Bit().constData(), 9600, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return readings;
    }
    modbus_set_response_timeout(ctx, 0, 300000);
    for (const int station : kStations) {
        modbus_set_slave(ctx, station);
        std::uint16_t lux = 0;
        if (modbus_read_input_registers(ctx, kLux, 1, &lux) == 1)
            readings.insert({station, kLux}, lux);
        std::uint16_t parameters[kParameters] = {};
        if (modbus_read_registers(ctx, kFirstParameter, kParameters, parameters) == kParameters) {
            for (int i = 0; i < kParameters; ++i)
                readings.insert({station, kFirstParameter + i}, parameters[i]);
        }
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return readings;
}

Readings TestBusPeers::readWithMbpoll()
{
    Readings readings;
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (mbpoll.isEmpty())
        return readings;
    // -0: references are register addresses; -1: one poll; -o: time-out in seconds.
    const QStringList common{"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1,5,12", "-0", "-1", "-o", "0.3"};
    const QList<QStringList> runs{{"-t", "3", "-r", QString::number(kLux), "-c", "1"},
                                  {"-t", "4", "-r", QString::number(kFirstParameter), "-c", QString::number(kParameters)}};
    static const QRegularExpression slaveLine(QStringLiteral("^-- Polling slave (\\d+)"));
    static const QRegularExpression valueLine(QStringLiteral("^\\[(\\d+)\\]:\\s+(-?\\d+)\\s*$"));
    for (const QStringList &run : runs) {
        QProcess process;
        process.start(mbpoll, common + run + QStringList{m_bus->linkPath()});
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
            continue;
        }
        int station = 0;
        for (const QString &line : QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (const QRegularExpressionMatch m = slaveLine.match(line); m.hasMatch())
                station = m.captured(1).toInt();
            else if (const QRegularExpressionMatch v = valueLine.match(line); v.hasMatch() && station != 0)
                readings.insert({station, v.captured(1).toInt()}, std::uint16_t(v.captured(2).toInt()));
        }
    }
    return readings;
}

Texts TestBusPeers::readWithTheWindow(const QList<int> &silent)
{
    Texts readings;
    SerialWindow window(m_dir->path());
    if (!window.writeCommSet("4,9600\r\n"))
        return readings;
    window.load();
    Ui::frmMain &ui = window.ui();
    QPushButton *const read[kParameters] = {ui.cmdREAD_0, ui.cmdREAD_1, ui.cmdREAD_2, ui.cmdREAD_3};
    QLineEdit *const box[kParameters] = {ui.txtsetValue_0, ui.txtsetValue_1, ui.txtsetValue_2, ui.txtsetValue_3};
    // A silent station is known as such from the bus's log; the others are waited for.
    const auto exchange = [&](QAbstractButton *button, int station) {
        const qsizetype before = window.receiveEvents();
        button->click();
        return !silent.contains(station) && QTest::qWaitFor([&] { return window.receiveEvents() > before; }, 5000);
    };
    for (const int station : kStations) {
        ui.txtStationID->setText(QString::number(station));
        if (exchange(ui.comDoOnce, station) && textColour(ui.txtValue_0) == kDecodedColour)
            readings.insert({station, kLux}, ui.txtValue_0->text());
        for (int row = 0; row < kParameters; ++row) {
            box[row]->clear();
            if (exchange(read[row], station) && !box[row]->text().isEmpty())
                readings.insert({station, kFirstParameter + row}, box[row]->text());
        }
    }
    return readings;
}

void TestBusPeers::mastersReadWhatTheBusServed_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QList<int>>("silent");

    QTest::newRow("a sound line") << QStringList{} << QList<int>{};
    QTest::newRow("replies in bursts 16 ms apart") << QStringList{"--pieces", "16"} << QList<int>{};
    QTest::newRow("station 12 silent") << QStringList{"--silent", "12"} << QList<int>{12};
}

void TestBusPeers::mastersReadWhatTheBusServed()
{
    QFETCH(QStringList, faults);
    QFETCH(QList<int>, silent);
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty(),
             "mbpoll is not installed (tools/deps.sh names it; ./test.sh installs it)");

    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_bus = std::make_unique<SensorProcess>(m_dir->path(), 4);
    QVERIFY2(m_bus->start(QStringList{"--stations", "1,5,12", "--lux", "500", "--seed", "7"} + faults),
             m_bus->log().constData());
    QVERIFY(setUpStations(silent));

    const Readings libmodbus = readWithLibmodbus();
    const Readings mbpoll = readWithMbpoll();
    const Texts window = readWithTheWindow(silent);

    bool consistent = false;
    const Readings served = servedByTheBus(m_bus->log(), &consistent);
    QVERIFY(consistent);
    // What the bus served: each station's own light and parameters, nothing of a silent one.
    Readings expected;
    const QMap<int, QList<int>> perStation{{1, {500, 10000, 1, 1, 1000}},
                                           {5, {1000, 20000, 1, 1, 1000}},
                                           {12, {375, 5000, 1, 1, 1500}}};
    for (const int station : kStations) {
        if (silent.contains(station))
            continue;
        const QList<int> values = perStation.value(station);
        expected.insert({station, kLux}, values[0]);
        for (int i = 0; i < kParameters; ++i)
            expected.insert({station, kFirstParameter + i}, values[1 + i]);
    }
    QCOMPARE(describe(served), describe(expected));
    QCOMPARE(describe(libmodbus), describe(served));
    QCOMPARE(describe(mbpoll), describe(served));
    QCOMPARE(describe(window), describe(asShown(served)));
}

int runBusPeersTests(int argc, char **argv)
{
    TestBusPeers suite;
    return runSuite(suite, argc, argv);
}

#include "tst_bus_peers.moc"
