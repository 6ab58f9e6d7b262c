// The whole program on a real serial line: the window offscreen, the real control on a
// pseudo-terminal, and the virtual sensor as a separate process at the far end.

#include "e2e_suites.h"
#include "support/sensor_process.h"
#include "serial_window.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kPortBusy = QStringLiteral("打开串口出错，请确定串口是否已被占用");

// A fixed light level so that a reading can be compared with a number, and upload-interval
// steps of 20 ms so that active upload shows within the test's time.
const QStringList kSensorArguments{QStringLiteral("--lux"), QStringLiteral("500"),
                                   QStringLiteral("--seed"), QStringLiteral("7"),
                                   QStringLiteral("--interval-unit"), QStringLiteral("20")};

// 500 lux in register 0 of station 1.
const char *const kReply500 = "01 03 02 01 F4 B8 53";

} // namespace

class TestSensorSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUpOpensTheStoredPort();
    void singleQueryShowsTheLuxInBlack();
    void pollingAt50msDecodesEveryReply();
    void repliesInPiecesAreDecodedWhole();
    void parameterWriteReadsBack_data();
    void parameterWriteReadsBack();
    void refusedWriteLeavesTheParameter();
    void addressChangeMovesTheSensor();
    void activeUploadFramesAreDecoded();
    void unplugWhilePollingThenSelectAgain();

private:
    // Clicks a button and waits for the receive event its reply brings.
    bool exchange(QAbstractButton *button);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SensorProcess> m_sensor;
    std::unique_ptr<SerialWindow> m_window;
};

void TestSensorSession::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sensor = std::make_unique<SensorProcess>(m_dir->path(), 4);
    QVERIFY2(m_sensor->start(kSensorArguments), m_sensor->log().constData());
    m_window = std::make_unique<SerialWindow>(m_dir->path());
    QVERIFY(m_window->writeCommSet("4,9600\r\n"));
    m_window->load();
}

void TestSensorSession::cleanup()
{
    if (QTest::currentTestFailed() && m_sensor)
        qWarning("virtual sensor log:\n%s", m_sensor->log().constData());
    m_window.reset();
    m_sensor.reset();
    m_dir.reset();
}

bool TestSensorSession::exchange(QAbstractButton *button)
{
    const qsizetype before = m_window->receiveEvents();
    button->click();
    return QTest::qWaitFor([&] { return m_window->receiveEvents() > before; }, 5000);
}

void TestSensorSession::startUpOpensTheStoredPort()
{
    QVERIFY(m_window->comm->PortOpen());
    QCOMPARE(m_window->state().CommNum, 4);
    QCOMPARE(m_window->state().PortReady, true);
    QCOMPARE(m_window->ui().Combo1->currentText(), QStringLiteral("COM4"));
    QVERIFY(m_window->prompter.boxes.isEmpty());
}

void TestSensorSession::singleQueryShowsTheLuxInBlack()
{
    Ui::frmMain &ui = m_window->ui();
    ui.comDoOnce->click();
    QCOMPARE(ui.txtCommand->text(), QStringLiteral("01 03 00 00 00 01 84 0A "));
    QCOMPARE(m_window->topLamp(), StatusLamps::Yellow);

    QTRY_COMPARE(m_window->receiveEvents(), 1);
    QCOMPARE(ui.txtState->toPlainText(), SerialWindow::shown(kReply500));
    QCOMPARE(ui.txtValue_0->text(), QStringLiteral("500"));
    QCOMPARE(textColour(ui.txtValue_0), kDecodedColour);
    QCOMPARE(m_window->topLamp(), StatusLamps::Green);
    QVERIFY(m_window->prompter.boxes.isEmpty());
}

void TestSensorSession::pollingAt50msDecodesEveryReply()
{
    Ui::frmMain &ui = m_window->ui();
    // Stopped from the tick that sent the 20th query, so that exactly 20 go out.
    QObject::connect(&m_window->window->Timer2(), &QTimer::timeout, m_window->window.get(), [&ui] {
        if (ui.lblCounter->text() == QStringLiteral("21"))
            ui.cmdStopOnce->click();
    });

    ui.txtTimerSet->setText(QStringLiteral("50"));
    ui.cmdOneM->click();
    QCOMPARE(m_window->window->Timer2().interval(), 50);

    QTRY_VERIFY_WITH_TIMEOUT(!m_window->window->Timer2().isActive(), 10000);
    QCOMPARE(ui.lblCounter->text(), QStringLiteral("21"));
    QTRY_COMPARE(m_window->receiveEvents(), 20);
    for (const HandledEvent &event : std::as_const(m_window->events)) {
        QCOMPARE(event.kind, int(CommControl::comEvReceive));
        QCOMPARE(event.received, SerialWindow::shown(kReply500));
        QCOMPARE(event.value0, QStringLiteral("500"));
        QVERIFY(event.value0Decoded);
    }
    // The start set EventCount to 1; each reply counted once.
    QCOMPARE(ui.lblErrCounter->text(), QStringLiteral("21"));
    QVERIFY(m_window->prompter.boxes.isEmpty());
}

void TestSensorSession::repliesInPiecesAreDecodedWhole()
{
    // A USB adapter hands a reply over in bursts at its latency timer; the window waits for
    // the count of bytes it armed for, so a pause within a reply does not cut it.
    m_window.reset();
    QVERIFY(m_sensor->stop());
    QVERIFY2(m_sensor->start(kSensorArguments + QStringList{QStringLiteral("--pieces"), QStringLiteral("16")}),
             m_sensor->log().constData());
    m_window = std::make_unique<SerialWindow>(m_dir->path());
    QVERIFY(m_window->writeCommSet("4,9600\r\n"));
    m_window->load();

    Ui::frmMain &ui = m_window->ui();
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(exchange(ui.comDoOnce));
        QCOMPARE(m_window->events.size(), i);
        QCOMPARE(m_window->events.constLast().received, SerialWindow::shown(kReply500));
        QCOMPARE(ui.txtValue_0->text(), QStringLiteral("500"));
        QCOMPARE(textColour(ui.txtValue_0), kDecodedColour);
    }
    QCOMPARE(int(m_sensor->log().count("TX 01 03 02 01 F4 B8 53  (in pieces: 3+4 bytes, 16 ms apart)")), 3);
    QVERIFY(m_window->prompter.boxes.isEmpty());
}

void TestSensorSession::parameterWriteReadsBack_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("01060A041388 scale 0.5") << 0 << "0.5" << "01 06 0A 04 13 88" << "0.5000";
    QTest::newRow("01060A0461A8 scale 2.5") << 0 << "2.5" << "01 06 0A 04 61 A8" << "2.5000";
    QTest::newRow("01060A06012C interval 300") << 2 << "300" << "01 06 0A 06 01 2C" << "300";
    QTest::newRow("01060A0705DC correction 1500") << 3 << "1500" << "01 06 0A 07 05 DC" << "1500";
    // Row 3 turns the entries 1, 2, 4 and 8 into 12 to 15: the sensor stores what was sent.
    QTest::newRow("01060A07000F correction 8") << 3 << "8" << "01 06 0A 07 00 0F" << "15";
}

void TestSensorSession::parameterWriteReadsBack()
{
    QFETCH(int, row);
    QFETCH(QString, entry);
    QFETCH(QString, request);
    QFETCH(QString, readBack);
    Ui::frmMain &ui = m_window->ui();
    QPushButton *const read[] = {ui.cmdREAD_0, ui.cmdREAD_1, ui.cmdREAD_2, ui.cmdREAD_3};
    QPushButton *const write[] = {ui.cmdSet_0, ui.cmdSet_1, ui.cmdSet_2, ui.cmdSet_3};
    QLineEdit *const box[] = {ui.txtsetValue_0, ui.txtsetValue_1, ui.txtsetValue_2, ui.txtsetValue_3};

    // Reading the row first makes it the row a row-3 write consults.
    QVERIFY(exchange(read[row]));
    box[row]->setText(entry);
    QVERIFY(exchange(write[row]));
    QVERIFY2(ui.txtCommand->text().startsWith(request + QLatin1Char(' ')), qPrintable(ui.txtCommand->text()));
    // A written register is answered with a copy of the request.
    QCOMPARE(ui.txtState->toPlainText(), QLatin1Char(' ') + ui.txtCommand->text().trimmed());

    box[row]->clear();
    QVERIFY(exchange(read[row]));
    QCOMPARE(box[row]->text(), readBack);
    QVERIFY(m_window->prompter.boxes.isEmpty());
}

void TestSensorSession::refusedWriteLeavesTheParameter()
{
    Ui::frmMain &ui = m_window->ui();
    // 0 is outside the sensor's upload interval range: it answers with a 5-byte exception,
    // shorter than the 6 bytes the write arms, so no event comes and the bytes wait.
    ui.txtsetValue_2->setText(QStringLiteral("0"));
    ui.cmdSet_2->click();
    QTRY_COMPARE(m_window->comm->InBufferCount(), 5);
    QCOMPARE(m_window->receiveEvents(), 0);

    QVERIFY(exchange(ui.cmdREAD_2));
    QCOMPARE(ui.txtsetValue_2->text(), QStringLiteral("1"));
}

void TestSensorSession::addressChangeMovesTheSensor()
{
    Ui::frmMain &ui = m_window->ui();
    ui.txtSetID_0->clear();
    QVERIFY(exchange(ui.cmdReadAdd));
    QCOMPARE(ui.txtCommand->text(), QStringLiteral("FA 25 02 00 00 01 99 FE "));
    QCOMPARE(ui.txtSetID_0->text(), QStringLiteral("1"));
    QCOMPARE(ui.txtStationID->text(), QStringLiteral("1"));

    ui.txtSetID_1->setText(QStringLiteral("7"));
    QVERIFY(exchange(ui.cmdChangeID));
    QVERIFY(ui.txtCommand->text().startsWith(QStringLiteral("01 06 0B 00 00 07 ")));
    QCOMPARE(ui.txtState->toPlainText(), QLatin1Char(' ') + ui.txtCommand->text().trimmed());

    // The sensor now answers the address read with its new address.
    QVERIFY(exchange(ui.cmdReadAdd));
    QCOMPARE(ui.txtSetID_0->text(), QStringLiteral("7"));
    QCOMPARE(ui.txtStationID->text(), QStringLiteral("7"));

    QVERIFY(exchange(ui.comDoOnce));
    QVERIFY(ui.txtCommand->text().startsWith(QStringLiteral("07 03 00 00 00 01 ")));
    QVERIFY2(ui.txtState->toPlainText().startsWith(QStringLiteral(" 07 03 02 01 F4")),
             qPrintable(ui.txtState->toPlainText()));
    QCOMPARE(ui.txtValue_0->text(), QStringLiteral("500"));
    QCOMPARE(textColour(ui.txtValue_0), kDecodedColour);
}

void TestSensorSession::activeUploadFramesAreDecoded()
{
    Ui::frmMain &ui = m_window->ui();
    // Mode 2 starts the sensor sending; the write's echo is waited for so that it cannot mix
    // with the 11-byte frames the upload mode arms for.
    ui.txtsetValue_1->setText(QStringLiteral("2"));
    QVERIFY(exchange(ui.cmdSet_1));
    const QString writeFrame = ui.txtCommand->text();
    QVERIFY(writeFrame.startsWith(QStringLiteral("01 06 0A 05 00 02 ")));

    ui.Command1->click();
    const qsizetype armedAt = m_window->events.size();
    QTRY_VERIFY(m_window->events.size() >= armedAt + 5);
    for (qsizetype i = armedAt; i < m_window->events.size(); ++i) {
        const HandledEvent &event = m_window->events.at(i);
        QCOMPARE(event.kind, int(CommControl::comEvReceive));
        QCOMPARE(event.received.size(), 11 * 3);
        QVERIFY2(event.received.startsWith(QStringLiteral(" 01 03 06 01 F4 ")), qPrintable(event.received));
        QCOMPARE(event.value0, QStringLiteral("500"));
        QVERIFY(event.value0Decoded);
    }
    // The frames came unasked: nothing has been sent since the write.
    QCOMPARE(ui.txtCommand->text(), writeFrame);
}

void TestSensorSession::unplugWhilePollingThenSelectAgain()
{
    Ui::frmMain &ui = m_window->ui();
    ui.txtTimerSet->setText(QStringLiteral("50"));
    ui.cmdOneM->click();
    QTRY_VERIFY(m_window->receiveEvents() >= 3);

    QVERIFY(m_sensor->stop());
    QTRY_VERIFY(!m_window->comm->PortOpen());
    QTRY_COMPARE(m_window->otherEvents(), 1);
    // The next tick finds the port closed, says so once and leaves the loop inert.
    QTRY_COMPARE(m_window->prompter.texts(), QStringList{kPortBusy});
    QCOMPARE(m_window->state().PortReady, false);
    const QString counterWhileInert = ui.lblCounter->text();
    QSignalSpy ticks(&m_window->window->Timer2(), &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 3);
    QCOMPARE(ui.lblCounter->text(), counterWhileInert);
    QCOMPARE(m_window->otherEvents(), 1);
    QCOMPARE(m_window->prompter.boxes.size(), 1);

    // Plugged in again: a new line behind the same COM4, chosen again from the port list.
    QVERIFY2(m_sensor->start(kSensorArguments), m_sensor->log().constData());
    QCOMPARE(ui.Combo1->itemText(3), QStringLiteral("COM4"));
    ui.Combo1->setCurrentIndex(3);
    emit ui.Combo1->activated(3);
    QVERIFY(m_window->comm->PortOpen());
    QCOMPARE(m_window->state().PortReady, true);

    const qsizetype decodedBefore = m_window->receiveEvents();
    QTRY_VERIFY(m_window->receiveEvents() >= decodedBefore + 3);
    QVERIFY(ui.lblCounter->text().toInt() > counterWhileInert.toInt());
    QCOMPARE(m_window->events.constLast().value0, QStringLiteral("500"));
    QVERIFY(m_window->events.constLast().value0Decoded);
    QCOMPARE(m_window->prompter.boxes.size(), 1);
    ui.cmdStopOnce->click();
}

int runSensorSessionTests(int argc, char **argv)
{
    TestSensorSession suite;
    return runSuite(suite, argc, argv);
}

#include "tst_sensor_session.moc"
