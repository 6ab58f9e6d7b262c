// libmodbus plays the sensor: the program's requests and its reading of the replies are
// checked against an implementation of Modbus RTU that is not ours.

#include "e2e_suites.h"
#include "support/libmodbus_server.h"
#include "serial_window.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Drives the program's window through button clicks while a libmodbus server answers at the far
// end of the serial line, then compares the request text, the reply text and the shown values with
// fixed expectations. A new folder, server and window are built for each data row, so register
// changes do not carry over. A click sends a request, and the reply comes back as a receive event,
// which exchange() waits for by count. Write tests look into the server's registers as well, and
// the exception test checks that a short reply raises no event.
class TestLibmodbusServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void measurementQuery_data();
    void measurementQuery();
    void parameterRead_data();
    void parameterRead();
    void parameterWriteChangesTheServerRegister_data();
    void parameterWriteChangesTheServerRegister();
    void exceptionReplyRaisesNoEvent();

private:
    bool exchange(QAbstractButton *button);

    // Declared in the order they are built, so implicit destruction also takes the window first,
    // then the server, then the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LibmodbusServer> m_server;
    std::unique_ptr<SerialWindow> m_window;
};

void TestLibmodbusServer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<LibmodbusServer>();
    QVERIFY(m_server->isReady());
    // Registers 0 to 2: 1234 lux, -1.00 (two's complement), 23.45; 4 to 7 the parameters.
    m_server->setHolding(0, 1234);
    // 0xFF9C is 65436, or -100 as a signed 16-bit number, and two decimals make it -1.00.
    m_server->setHolding(1, 0xFF9C);
    m_server->setHolding(2, 2345);
    m_server->setHolding(4, 10000);
    m_server->setHolding(5, 1);
    m_server->setHolding(6, 65535);
    m_server->setHolding(7, 1000);
    // Differs from holding register 0, so a function 4 query answered from the wrong table would
    // show 1234 instead of 4321.
    m_server->setInput(0, 4321);
    // The link gives the server's line the name COM4 in the window's folder. It has to exist
    // before load(), which opens the port that the stored "4,9600" selects.
    QVERIFY(QFile::link(m_server->slavePath(), m_dir->filePath(QStringLiteral("COM4"))));

    m_window = std::make_unique<SerialWindow>(m_dir->path());
    QVERIFY(m_window->writeCommSet("4,9600\r\n"));
    m_window->load();
    QVERIFY(m_window->comm->PortOpen());
}

void TestLibmodbusServer::cleanup()
{
    // The program lets go of the line before the server stops.
    m_window.reset();
    m_server.reset();
    m_dir.reset();
}

bool TestLibmodbusServer::exchange(QAbstractButton *button)
{
    // Counted before the click, so events from earlier exchanges cannot satisfy the wait.
    const qsizetype before = m_window->receiveEvents();
    button->click();
    // Gives false when no new receive event comes within 5 seconds.
    return QTest::qWaitFor([&] { return m_window->receiveEvents() > before; }, 5000);
}

void TestLibmodbusServer::measurementQuery_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("shown");

    // The row names are test data: each is the exact request, CRC included, that the window must
    // show.
    QTest::newRow("01 03 00 00 00 01 84 0A") << "3" << "1" << QStringList{"1234"};
    QTest::newRow("01 03 00 00 00 03 05 CB") << "3" << "3" << QStringList{"1234", "-1.00", "23.45"};
    QTest::newRow("01 04 00 00 00 01 31 CA") << "4" << "1" << QStringList{"4321"};
}

void TestLibmodbusServer::measurementQuery()
{
    QFETCH(QString, function);
    QFETCH(QString, count);
    QFETCH(QStringList, shown);
    Ui::frmMain &ui = m_window->ui();
    QLineEdit *const value[] = {ui.txtValue_0, ui.txtValue_1, ui.txtValue_2};

    ui.txtFunID->setText(function);
    ui.txtDataLength->setText(count);
    QVERIFY(exchange(ui.comDoOnce));
    QCOMPARE(ui.txtCommand->text(), QString::fromLatin1(QTest::currentDataTag()) + QLatin1Char(' '));
    // Each byte takes three characters. A reply has five fixed bytes (address, function, byte
    // count, two of CRC) and two per register, so three registers give 11 bytes and 33 characters.
    QCOMPARE(ui.txtState->toPlainText().size(), 3 * (5 + 2 * count.toInt()));
    for (int slot = 0; slot < shown.size(); ++slot) {
        QCOMPARE(value[slot]->text(), shown.at(slot));
        QCOMPARE(textColour(value[slot]), kDecodedColour);
    }
    QCOMPARE(m_window->topLamp(), StatusLamps::Green);
}

void TestLibmodbusServer::parameterRead_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shown");

    QTest::newRow("01 03 00 04 00 01 C5 CB") << 0 << "1.0000";
    QTest::newRow("01 03 00 05 00 01 94 0B") << 1 << "1";
    QTest::newRow("01 03 00 06 00 01 64 0B") << 2 << "65535";
    QTest::newRow("01 03 00 07 00 01 35 CB") << 3 << "1000";
}

void TestLibmodbusServer::parameterRead()
{
    QFETCH(int, row);
    QFETCH(QString, shown);
    Ui::frmMain &ui = m_window->ui();
    QPushButton *const read[] = {ui.cmdREAD_0, ui.cmdREAD_1, ui.cmdREAD_2, ui.cmdREAD_3};
    QLineEdit *const box[] = {ui.txtsetValue_0, ui.txtsetValue_1, ui.txtsetValue_2, ui.txtsetValue_3};

    // Emptied first, so that text left in the box cannot pass for the value read.
    box[row]->clear();
    QVERIFY(exchange(read[row]));
    QCOMPARE(ui.txtCommand->text(), QString::fromLatin1(QTest::currentDataTag()) + QLatin1Char(' '));
    QCOMPARE(box[row]->text(), shown);
}

void TestLibmodbusServer::parameterWriteChangesTheServerRegister_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("stored");

    // Row 0 is scaled by 10000: 0.25 becomes 2500, which is 09 C4. Writes go to 0x0A04 plus the
    // row, whereas reads use 4 plus the row.
    QTest::newRow("01 06 0A 04 09 C4 row 0 := 0.25") << 0 << "0.25" << 0x0A04 << 2500;
    QTest::newRow("01 06 0A 05 00 02 row 1 := 2") << 1 << "2" << 0x0A05 << 2;
    QTest::newRow("01 06 0A 06 FF FF row 2 := -1") << 2 << "-1" << 0x0A06 << 65535;
    QTest::newRow("01 06 0A 07 03 E8 row 3 := 1000") << 3 << "1000" << 0x0A07 << 1000;
}

void TestLibmodbusServer::parameterWriteChangesTheServerRegister()
{
    QFETCH(int, row);
    QFETCH(QString, entry);
    QFETCH(int, reg);
    QFETCH(int, stored);
    Ui::frmMain &ui = m_window->ui();
    QPushButton *const read[] = {ui.cmdREAD_0, ui.cmdREAD_1, ui.cmdREAD_2, ui.cmdREAD_3};
    QPushButton *const write[] = {ui.cmdSet_0, ui.cmdSet_1, ui.cmdSet_2, ui.cmdSet_3};
    QLineEdit *const box[] = {ui.txtsetValue_0, ui.txtsetValue_1, ui.txtsetValue_2, ui.txtsetValue_3};

    // A read of the row first, so that a row-3 write consults its own box.
    QVERIFY(exchange(read[row]));
    // Set after the read, whose reply fills the same box.
    box[row]->setText(entry);
    QVERIFY(exchange(write[row]));
    // Six bytes as hex pairs with five spaces between them are 17 characters; the rest of the row
    // name is only a description.
    const QString request = QString::fromLatin1(QTest::currentDataTag()).left(17);
    QVERIFY2(ui.txtCommand->text().startsWith(request), qPrintable(ui.txtCommand->text()));
    // libmodbus answers a single-register write with a copy of the request.
    QCOMPARE(ui.txtState->toPlainText(), QLatin1Char(' ') + ui.txtCommand->text().trimmed());
    QCOMPARE(int(m_server->holding(reg)), stored);
}

void TestLibmodbusServer::exceptionReplyRaisesNoEvent()
{
    Ui::frmMain &ui = m_window->ui();
    // Input register 30 is outside the server's map: it answers 01 84 02 and the CRC, five
    // bytes, below the seven the query arms for.
    ui.txtFunID->setText(QStringLiteral("4"));
    ui.txtStartID->setText(QStringLiteral("30"));
    ui.comDoOnce->click();
    // Waiting for the bytes comes first: until they have arrived, a count of zero events would
    // prove nothing.
    QTRY_COMPARE(m_window->comm->InBufferCount(), 5);
    QCOMPARE(m_server->answered(), 1);
    QCOMPARE(m_window->receiveEvents(), 0);
    QCOMPARE(m_window->topLamp(), StatusLamps::Yellow);
    QCOMPARE(textColour(ui.txtValue_0), kAwaitedColour);
    QVERIFY(ui.txtState->toPlainText().isEmpty());

    // The next query's flush drops the exception; the reply that follows stands alone.
    ui.txtFunID->setText(QStringLiteral("3"));
    ui.txtStartID->setText(QStringLiteral("0"));
    QVERIFY(exchange(ui.comDoOnce));
    // 04 D2 is 1234, and no byte of the exception stands before it.
    QCOMPARE(ui.txtState->toPlainText(), SerialWindow::shown("01 03 02 04 D2 3A D9"));
    QCOMPARE(ui.txtValue_0->text(), QStringLiteral("1234"));
}

int runLibmodbusServerTests(int argc, char **argv)
{
    TestLibmodbusServer suite;
    return runSuite(suite, argc, argv);
}

#include "tst_libmodbus_server.moc"
