// The window on a bus of several virtual sensors with the faults of a real line: bursts, noise,
// two sensors at one address, a silent one, a late one, a rate the sensors do not speak. What
// the window shows is held against what the bus says it did: every frame the bus put on the
// line reaches the receive box as it went, only the frames that were no fault show a value,
// and the counts add up to the bus's own summary.

#include "e2e_suites.h"
#include "serial_window.h"
#include "support/sensor_process.h"

#include <QEventLoop>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// One fixed light level for every sensor: a value shown is either 500 or a fault.
const QStringList kBusArguments{QStringLiteral("--lux"), QStringLiteral("500"), QStringLiteral("--seed"),
                                QStringLiteral("7")};

enum Operation { Measure, ReadParameter, WriteParameter, ReadAddress, ChangeAddress };

// A frame line of the bus's log: "<time> RX|TX <bytes>[  (what happened)]".
struct LoggedFrame
{
    bool sent; // TX: put on the line by the bus
    QString bytes;
};

QList<LoggedFrame> loggedFrames(const QByteArray &log)
{
    QList<LoggedFrame> frames;
    for (const QByteArray &line : log.split('\n')) {
        const qsizetype at = line.indexOf(' ');
        const QByteArray direction = line.mid(at + 1, 3);
        if (at < 0 || (direction != "RX " && direction != "TX "))
            continue;
        QByteArray bytes = line.mid(at + 4);
        if (const qsizetype note = bytes.indexOf("  ("); note >= 0)
            bytes.truncate(note);
        frames.append({direction == "TX ", QString::fromLatin1(bytes)});
    }
    return frames;
}

qsizetype countFrames(const QList<LoggedFrame> &frames, bool sent)
{
    return std::count_if(frames.cbegin(), frames.cend(), [sent](const LoggedFrame &f) { return f.sent == sent; });
}

// The counts after "-- <key>: " in the bus's summary ("requests 2, replies 1, ...").
QString summaryOf(const QByteArray &log, const QString &key)
{
    const QByteArray head = "-- " + key.toLatin1() + ": ";
    for (const QByteArray &line : log.split('\n')) {
        if (const qsizetype at = line.indexOf(head); at >= 0)
            return QString::fromLatin1(line.mid(at + head.size()));
    }
    return {};
}

int countIn(const QString &summary, const QString &name)
{
    for (const QString &part : summary.split(QStringLiteral(", "))) {
        if (part.startsWith(name + QLatin1Char(' ')))
            return part.mid(name.size() + 1).toInt();
    }
    return -1;
}

// Waits as the program's own event loop does: blocked until something arrives, so that bytes
// handed over one by one are read one by one (QTest's waits sleep between looks, and would let
// a trickle pile up into one read).
template <typename Predicate>
bool waitInEventLoop(Predicate done, int timeoutMs = 5000)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    look.start(1);
    if (!done())
        loop.exec();
    return done();
}

} // namespace

class TestFaultyBus : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void windowShowsOnlyWhatCameWhole_data();
    void windowShowsOnlyWhatCameWhole();
    void uploadsHeardAtAnotherRateShowNoValue();

private:
    bool startBus(const QStringList &arguments, const QByteArray &commSet = "4,9600\r\n");
    // Starts the operation on the station; the target box is emptied first, so that an answer
    // shows as a text in it.
    void start(Operation operation, int station);
    bool queryShows500(int station);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SensorProcess> m_bus;
    std::unique_ptr<SerialWindow> m_window;
};

void TestFaultyBus::cleanup()
{
    if (QTest::currentTestFailed() && m_bus)
        qWarning("virtual bus log:\n%s", m_bus->log().constData());
    m_window.reset();
    m_bus.reset();
    m_dir.reset();
}

bool TestFaultyBus::startBus(const QStringList &arguments, const QByteArray &commSet)
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_bus = std::make_unique<SensorProcess>(m_dir->path(), 4);
    if (!m_dir->isValid() || !m_bus->start(kBusArguments + arguments))
        return false;
    m_window = std::make_unique<SerialWindow>(m_dir->path());
    if (!m_window->writeCommSet(commSet))
        return false;
    m_window->load();
    return m_window->comm->PortOpen();
}

void TestFaultyBus::start(Operation operation, int station)
{
    Ui::frmMain &ui = m_window->ui();
    ui.txtStationID->setText(QString::number(station));
    switch (operation) {
    case Measure:
        // The query paints the lux box red; a decoded reply paints it black.
        ui.comDoOnce->click();
        break;
    case ReadParameter:
        ui.txtsetValue_0->clear();
        ui.cmdREAD_0->click();
        break;
    case WriteParameter:
        ui.txtsetValue_2->setText(QStringLiteral("300"));
        ui.cmdSet_2->click();
        break;
    case ReadAddress:
        ui.txtSetID_0->clear();
        ui.cmdReadAdd->click();
        break;
    case ChangeAddress:
        // To the address it has: the bus stays as it is. Only a decoded reply fills the
        // station box.
        ui.txtSetID_0->setText(QString::number(station));
        ui.txtSetID_1->setText(QString::number(station));
        ui.txtStationID->clear();
        ui.cmdChangeID->click();
        break;
    }
}

bool TestFaultyBus::queryShows500(int station)
{
    Ui::frmMain &ui = m_window->ui();
    const qsizetype before = m_window->receiveEvents();
    ui.txtStationID->setText(QString::number(station));
    ui.comDoOnce->click();
    return QTest::qWaitFor([&] { return m_window->receiveEvents() > before; }, 5000)
        && ui.txtValue_0->text() == QStringLiteral("500") && textColour(ui.txtValue_0) == kDecodedColour;
}

void TestFaultyBus::windowShowsOnlyWhatCameWhole_data()
{
    QTest::addColumn<QStringList>("bus");
    QTest::addColumn<QByteArray>("commSet");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("exchanges");
    QTest::addColumn<int>("framesEach");   // frames the bus puts on the line per exchange
    QTest::addColumn<int>("answered");     // exchanges the window shows as answered
    QTest::addColumn<QString>("shown");    // what it shows then
    QTest::addColumn<QString>("summaryKey");
    QTest::addColumn<QString>("summary");  // the bus's counts for that key
    QTest::addColumn<int>("healthy");      // a station then queried to show the window goes on, or 0

    const QByteArray at9600 = "4,9600\r\n";
    const auto counts = [](int requests, int replies, const char *faults) {
        QString line = QStringLiteral("requests %1, replies %2, exceptions 0, uploads 0, pieces 0, noise 0, "
                                      "silent 0, late 0, collided 0, wrong rate 0").arg(requests).arg(replies);
        for (const QString &fault : QString::fromLatin1(faults).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = fault.section(QLatin1Char(' '), 0, -2);
            line.replace(QRegularExpression(QStringLiteral("\\b%1 0\\b").arg(name)), fault);
        }
        return line;
    };
    const QString st1 = QStringLiteral("station 1");
    const QString st5 = QStringLiteral("station 5");
    const QString fa25 = QStringLiteral("address read (FA 25)");

    QTest::newRow("pieces 16: three queries, each decoded whole")
        << QStringList{"--stations", "1,5", "--pieces", "16"} << at9600 << int(Measure) << 1 << 3 << 1 << 3 << "500"
        << st1 << counts(3, 3, "pieces 3") << 5;
    QTest::newRow("pieces 16: parameter reads of station 5")
        << QStringList{"--stations", "1,5", "--pieces", "16"} << at9600 << int(ReadParameter) << 5 << 2 << 1 << 2
        << "1.0000" << st5 << counts(2, 2, "pieces 2") << 1;
    QTest::newRow("pieces 16: a write's echo in three bursts")
        << QStringList{"--stations", "1,5", "--pieces", "16"} << at9600 << int(WriteParameter) << 1 << 1 << 1 << 1
        << "" << st1 << counts(1, 1, "pieces 1") << 5;
    QTest::newRow("pieces 16: the address read of 1 and 5, collided, shows no address")
        << QStringList{"--stations", "1,5", "--pieces", "16", "--turnaround", "0"} << at9600 << int(ReadAddress) << 0 << 1 << 1 << 0 << ""
        << fa25 << counts(1, 1, "pieces 1,collided 1") << 1;
    QTest::newRow("timed line at 9600: the address read of 1 and 5, collided, shows no address")
        << QStringList{"--stations", "1,5", "--baud", "9600", "--turnaround", "0"} << at9600 << int(ReadAddress) << 0 << 1 << 1 << 0 << ""
        << fa25 << counts(1, 1, "collided 1") << 1;
    QTest::newRow("timed line at 9600: the address read of a lone sensor at 12")
        << QStringList{"--stations", "12", "--baud", "9600"} << at9600 << int(ReadAddress) << 0 << 1 << 1 << 1 << "12"
        << fa25 << counts(1, 1, "") << 12;
    QTest::newRow("timed line at 9600: an address change echoed")
        << QStringList{"--stations", "1,5", "--baud", "9600"} << at9600 << int(ChangeAddress) << 5 << 1 << 1 << 1 << "5"
        << st5 << counts(1, 1, "") << 1;
    QTest::newRow("timed line at 9600: twins at 5 echo an address change at once")
        << QStringList{"--stations", "1,5", "--twin", "5", "--baud", "9600"} << at9600 << int(ChangeAddress) << 5 << 1
        << 1 << 0 << "" << st5 << counts(1, 1, "collided 1") << 1;
    QTest::newRow("the address read of a lone sensor at 12")
        << QStringList{"--stations", "12"} << at9600 << int(ReadAddress) << 0 << 1 << 1 << 1 << "12" << fa25
        << counts(1, 1, "") << 12;
    QTest::newRow("noise 0.5: six queries, the three hit show nothing")
        << QStringList{"--stations", "1", "--noise", "0.5"} << at9600 << int(Measure) << 1 << 6 << 1 << 3 << "500"
        << st1 << counts(6, 6, "noise 3") << 0;
    QTest::newRow("noise 1: parameter reads, every one hit")
        << QStringList{"--stations", "1", "--noise", "1"} << at9600 << int(ReadParameter) << 1 << 3 << 1 << 0 << ""
        << st1 << counts(3, 3, "noise 3") << 0;
    QTest::newRow("noise 1: address reads, every one hit")
        << QStringList{"--stations", "1", "--noise", "1"} << at9600 << int(ReadAddress) << 0 << 3 << 1 << 0 << ""
        << fa25 << counts(3, 3, "noise 3") << 0;
    QTest::newRow("twin 1: queries of 1 collide")
        << QStringList{"--stations", "1,5", "--twin", "1"} << at9600 << int(Measure) << 1 << 2 << 1 << 0 << "" << st1
        << counts(2, 2, "collided 2") << 5;
    QTest::newRow("twin 1: a write's echoes collide")
        << QStringList{"--stations", "1,5", "--twin", "1"} << at9600 << int(WriteParameter) << 1 << 1 << 1 << 0 << ""
        << st1 << counts(1, 1, "collided 1") << 5;
    QTest::newRow("twin 5: the address read of two sensors at 5")
        << QStringList{"--stations", "5", "--twin", "5"} << at9600 << int(ReadAddress) << 0 << 1 << 1 << 0 << "" << fa25
        << counts(1, 1, "collided 1") << 0;
    QTest::newRow("silent 1: no answer, the lux box stays red")
        << QStringList{"--stations", "1,5", "--silent", "1"} << at9600 << int(Measure) << 1 << 2 << 0 << 0 << "" << st1
        << counts(2, 0, "silent 2") << 5;
    QTest::newRow("silent 5: the address read of 1 and a silent 5 is 1's alone")
        << QStringList{"--stations", "1,5", "--silent", "5"} << at9600 << int(ReadAddress) << 0 << 1 << 1 << 1 << "1"
        << fa25 << counts(1, 1, "silent 1") << 1;
    QTest::newRow("late 1 by 300 ms: the reply decoded when it comes")
        << QStringList{"--stations", "1,5", "--late", "1:300"} << at9600 << int(Measure) << 1 << 2 << 1 << 2 << "500"
        << st1 << counts(2, 2, "late 2") << 5;
    QTest::newRow("late 5 by 200 ms: parameter read")
        << QStringList{"--stations", "1,5", "--late", "5:200"} << at9600 << int(ReadParameter) << 5 << 1 << 1 << 1
        << "1.0000" << st5 << counts(1, 1, "late 1") << 1;
    QTest::newRow("sensors at 19200, the window at 9600: queries unheard")
        << QStringList{"--stations", "1,5", "--line-baud", "19200"} << at9600 << int(Measure) << 1 << 2 << 0 << 0 << ""
        << st1 << counts(2, 0, "wrong rate 2") << 0;
    QTest::newRow("sensors at 4800, the window at 9600: the address read unheard")
        << QStringList{"--stations", "1,5", "--line-baud", "4800"} << at9600 << int(ReadAddress) << 0 << 1 << 0 << 0
        << "" << fa25 << counts(1, 0, "wrong rate 1") << 0;
    QTest::newRow("sensors at 9600, the window at 19200: parameter read unheard")
        << QStringList{"--stations", "1", "--line-baud", "9600"} << QByteArray("4,19200\r\n") << int(ReadParameter) << 1
        << 1 << 0 << 0 << "" << st1 << counts(1, 0, "wrong rate 1") << 0;
}

void TestFaultyBus::windowShowsOnlyWhatCameWhole()
{
    QFETCH(QStringList, bus);
    QFETCH(QByteArray, commSet);
    QFETCH(int, operation);
    QFETCH(int, station);
    QFETCH(int, exchanges);
    QFETCH(int, framesEach);
    QFETCH(int, answered);
    QFETCH(QString, shown);
    QFETCH(QString, summaryKey);
    QFETCH(QString, summary);
    QFETCH(int, healthy);

    QVERIFY2(startBus(bus, commSet), m_bus ? m_bus->log().constData() : "");
    Ui::frmMain &ui = m_window->ui();
    const Operation op = Operation(operation);

    int shownAnswered = 0;
    for (int i = 1; i <= exchanges; ++i) {
        const qsizetype eventsBefore = m_window->receiveEvents();
        start(op, station);
        const QString request = ui.txtCommand->text().trimmed();
        // The bus has heard the request, and has put on the line what it was going to; every
        // frame of it has come to the window, and has been handled.
        QVERIFY(waitInEventLoop([&] {
            const QList<LoggedFrame> frames = loggedFrames(m_bus->log());
            return countFrames(frames, false) == i && countFrames(frames, true) == i * framesEach
                && m_window->receiveEvents() == eventsBefore + framesEach;
        }));
        QCOMPARE(countFrames(loggedFrames(m_bus->log()), true), qsizetype(i * framesEach));

        bool answeredNow = false;
        switch (op) {
        case Measure:
            answeredNow = textColour(ui.txtValue_0) == kDecodedColour;
            if (answeredNow)
                QCOMPARE(ui.txtValue_0->text(), shown);
            // A reading shown brings the green lamp; a query still unanswered keeps the yellow.
            QCOMPARE(m_window->topLamp(), answeredNow ? StatusLamps::Green : StatusLamps::Yellow);
            break;
        case ReadParameter:
            answeredNow = !ui.txtsetValue_0->text().isEmpty();
            if (answeredNow)
                QCOMPARE(ui.txtsetValue_0->text(), shown);
            QCOMPARE(m_window->topLamp(), answeredNow ? StatusLamps::Green : StatusLamps::Yellow);
            break;
        case WriteParameter:
            // A write shows no value: it is answered when the receive box holds its echo.
            answeredNow = ui.txtState->toPlainText() == QLatin1Char(' ') + request;
            break;
        case ReadAddress:
        case ChangeAddress:
            answeredNow = !(op == ReadAddress ? ui.txtSetID_0 : ui.txtStationID)->text().isEmpty();
            if (answeredNow) {
                QCOMPARE(ui.txtSetID_0->text(), shown);
                QCOMPARE(ui.txtStationID->text(), shown);
            }
            break;
        }
        shownAnswered += answeredNow;
    }
    QCOMPARE(shownAnswered, answered);

    // The receive box showed each frame as the bus put it on the line, in order: whole, or on a
    // line that hands bytes over one by one, as far as the bytes the window awaited (the rest
    // of a longer, collided frame comes after the read).
    QStringList sent;
    for (const LoggedFrame &frame : loggedFrames(m_bus->log())) {
        if (frame.sent)
            sent.append(QLatin1Char(' ') + frame.bytes);
    }
    QStringList received;
    for (const HandledEvent &event : std::as_const(m_window->events)) {
        if (event.kind == CommControl::comEvReceive)
            received.append(event.received);
    }
    QCOMPARE(received.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i)
        QVERIFY2(sent[i].startsWith(received[i]) && !received[i].isEmpty(), qPrintable(received[i] + " /" + sent[i]));
    QVERIFY(m_window->prompter.boxes.isEmpty());

    // The window still works: a sound station on the same line is read as it should be, once
    // the last of the faulty frames is in (the window sends without waiting for a quiet line).
    if (healthy != 0) {
        qsizetype sentBytes = 0;
        for (const QString &frame : std::as_const(sent))
            sentBytes += frame.size() / 3;
        QVERIFY(waitInEventLoop([&] {
            qsizetype got = m_window->comm->InBufferCount();
            for (const QString &text : std::as_const(received))
                got += text.size() / 3;
            return got == sentBytes;
        }));
        QVERIFY(queryShows500(healthy));
    }

    QVERIFY(m_bus->stop());
    const QString counted = summaryOf(m_bus->log(), summaryKey);
    QCOMPARE(counted, summary);
    // What the window showed as answered is what the bus sent without a fault in it.
    QCOMPARE(answered, countIn(counted, QStringLiteral("replies")) - countIn(counted, QStringLiteral("noise"))
                           - countIn(counted, QStringLiteral("collided")));
}

void TestFaultyBus::uploadsHeardAtAnotherRateShowNoValue()
{
    // The sensor uploads every 20 ms at 9600 baud; the window listens at 19200. What reaches it
    // is the sensor's frames misheard: bytes enough to fill the 11 the upload mode waits for,
    // none of them a frame.
    QVERIFY2(startBus({"--stations", "1", "--line-baud", "9600", "--interval-unit", "20"}),
             m_bus ? m_bus->log().constData() : "");
    Ui::frmMain &ui = m_window->ui();
    ui.txtsetValue_1->setText(QStringLiteral("2"));
    ui.cmdSet_1->click();
    QTRY_VERIFY(m_bus->log().contains("(active upload)"));

    m_window.reset();
    m_window = std::make_unique<SerialWindow>(m_dir->path());
    QVERIFY(m_window->writeCommSet("4,19200\r\n"));
    m_window->load();
    QVERIFY(m_window->comm->PortOpen());
    m_window->ui().txtValue_0->clear();
    m_window->ui().Command1->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->receiveEvents() >= 5, 5000);
    QList<int> readSizes;
    for (const HandledEvent &event : std::as_const(m_window->events)) {
        if (event.kind != CommControl::comEvReceive)
            continue;
        readSizes.append(int(event.received.size() / 3));
        // Emptied before the upload mode: nothing was decoded into it.
        QVERIFY2(event.value0.isEmpty(), qPrintable(event.received));
    }
    // Each misheard frame came as one read of the bytes the bus says the master reads.
    QList<int> misheardSizes;
    static const QRegularExpression misheard(QStringLiteral("the master listens at 19200: it reads (\\d+) bytes"));
    for (auto match = misheard.globalMatch(QString::fromLatin1(m_bus->log())); match.hasNext();)
        misheardSizes.append(match.next().captured(1).toInt());
    QCOMPARE(readSizes, misheardSizes.first(readSizes.size()));
}

int runFaultyBusTests(int argc, char **argv)
{
    TestFaultyBus suite;
    return runSuite(suite, argc, argv);
}

#include "tst_faulty_bus.moc"
