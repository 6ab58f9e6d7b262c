/*
 * Starts the main window on a given comm.set and checks what the lists, the fake serial control
 * and the window's state hold before anyone touches them. The table pairs the bytes of the file
 * with the expected entries, rate and port, and one test compares them row by row. Two further
 * tests cover a stored port that the machine lacks and bytes that arrive though no command was
 * sent. Each run builds a fixture of its own, so nothing carries over from one to the next.
 */
#include "support/window_fixture.h"

#include <QComboBox>

class TestStartUp : public QObject
{
    Q_OBJECT

private slots:
    void settingsFile_data()
    {
        QTest::addColumn<QByteArray>("commSet");
        QTest::addColumn<int>("portEntry"); // -1: none selected
        QTest::addColumn<int>("rateEntry");
        QTest::addColumn<QString>("rateText");
        QTest::addColumn<int>("openedPort"); // 0: the port stays closed
        QTest::addColumn<int>("baud");

        QTest::newRow("4,19200") << QByteArray("4,19200\r\n") << 3 << 3 << "19200" << 4 << 19200;
        QTest::newRow("rate 0 becomes 9600") << QByteArray("4,0\r\n") << 3 << 1 << "9600" << 4 << 9600;
        // The rate in use and the rate list part here: the port is opened at the stored 1200,
        // while the list has nothing selected and shows "19200".
        QTest::newRow("rate 1200, no rate entry") << QByteArray("4,1200\r\n") << 3 << -1 << "19200" << 4 << 1200;
        // COM10 to COM16 begin with "COM1" too, so the entry must be matched by its whole name.
        QTest::newRow("port 1 is COM1, not COM10") << QByteArray("1,4800\r\n") << 0 << 0 << "4800" << 1 << 4800;
        QTest::newRow("port 16") << QByteArray("16,14400\r\n") << 15 << 2 << "14400" << 16 << 14400;
        // The literal is split after \xBF because a hex escape runs on over every hex digit that
        // follows, and the 4 would be taken into it.
        QTest::newRow("byte-order mark and a blank line") << QByteArray("\xEF\xBB\xBF" "4,19200\r\n\r\n") << 3 << 3 << "19200" << 4 << 19200;
        QTest::newRow("port 17 has no entry") << QByteArray("17,9600\r\n") << -1 << 1 << "9600" << 0 << 9600;
        QTest::newRow("port 0 has no entry") << QByteArray("0,9600\r\n") << -1 << 1 << "9600" << 0 << 9600;
        // Unusable files start as if no port were stored, at 9600 baud.
        QTest::newRow("no file") << QByteArray() << -1 << 1 << "9600" << 0 << 9600;
        // An empty array that is not null: the file exists with no bytes. The null array of the
        // row above means that there is no file.
        QTest::newRow("empty file") << QByteArray("") << -1 << 1 << "9600" << 0 << 9600;
        QTest::newRow("malformed") << QByteArray("COM4 at 19200\r\n") << -1 << 1 << "9600" << 0 << 9600;
        // 38400 is above 32767, the most a signed 16-bit number holds. The whole line is then
        // dropped, port 4 with it, and not just the rate.
        QTest::newRow("38400 overflows") << QByteArray("4,38400\r\n") << -1 << 1 << "9600" << 0 << 9600;
    }

    void settingsFile()
    {
        QFETCH(QByteArray, commSet);
        QFETCH(int, portEntry);
        QFETCH(int, rateEntry);
        QFETCH(QString, rateText);
        QFETCH(int, openedPort);
        QFETCH(int, baud);

        WindowFixture f(commSet);
        Ui::frmMain &ui = f.ui();
        QCOMPARE(ui.Combo1->currentIndex(), portEntry);
        // With nothing selected the list still shows "COM4", whatever port the file names.
        QCOMPARE(ui.Combo1->currentText(), portEntry < 0 ? QStringLiteral("COM4") : ui.Combo1->itemText(portEntry));
        QCOMPARE(ui.Combo2->currentIndex(), rateEntry);
        QCOMPARE(ui.Combo2->currentText(), rateText);
        QCOMPARE(f.comm.Settings(), QString::number(baud) + QStringLiteral(",N,8,1"));
        // The port-selection handler ran exactly once, and only when the entry exists.
        QCOMPARE(f.comm.openCount, openedPort ? 1 : 0);
        QCOMPARE(f.comm.PortOpen(), openedPort != 0);
        if (openedPort) {
            QCOMPARE(int(f.comm.openedPort), openedPort);
            QCOMPARE(int(f.comm.openedBaud), baud);
        }
        QCOMPARE(f.state().PortReady, openedPort != 0);
        QCOMPARE(int(f.state().CommRate), baud);
        QCOMPARE(f.comm.RThreshold(), 11);
        QCOMPARE(int(f.state().ReplyLen), 11);
        QCOMPARE(int(f.state().CmdKind), 0);
        QCOMPARE(ui.txtStationID->text(), QStringLiteral("1"));
        QVERIFY(f.prompter.boxes.isEmpty());
        QVERIFY(!f.window->Timer2().isActive());
        QCOMPARE(f.topLamp(), StatusLamps::Green);
        QCOMPARE(ui.lblCounter->text(), QStringLiteral("0"));
        QCOMPARE(ui.lblErrCounter->text(), QStringLiteral("0"));
        QVERIFY(f.comm.sent.isEmpty());

        // Start-up only reads the file.
        QFile file(f.settingsPath());
        // A null array stands for no file, and start-up must not make one.
        if (commSet.isNull()) {
            QVERIFY(!file.exists());
        } else {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), commSet);
        }
    }

    void missingStoredPortStaysClosedButReady()
    {
        // The control is told its ports through the fixture, because start-up already tries to
        // open the stored one; set afterwards, it would come too late.
        WindowFixture f(QByteArrayLiteral("4,9600\r\n"), [](FakeCommControl &comm) { comm.setAvailablePorts({1}); });
        QCOMPARE(f.ui().Combo1->currentIndex(), 3);
        QVERIFY(!f.comm.PortOpen());
        // PortReady and PortOpen differ here: the port's entry was selected, which is enough for
        // ready, though the port could not be opened.
        QVERIFY(f.state().PortReady);
        QVERIFY(f.prompter.boxes.isEmpty());
    }

    void unaskedFrameIsShownNotDecoded()
    {
        WindowFixture f(QByteArrayLiteral("4,9600\r\n"));
        // Six bytes are fewer than the threshold of 11, so no event is raised yet.
        f.reply("01 03 02 01 F4 B8");
        QCOMPARE(f.state().EventCount, 0);
        // Five more make 11, and both pieces are handled in a single event.
        f.reply("53 00 00 00 00");
        QCOMPARE(f.state().EventCount, 1);
        QCOMPARE(f.ui().txtState->toPlainText(), QStringLiteral(" 01 03 02 01 F4 B8 53 00 00 00 00"));
        // No command was waiting for a reply, so the bytes appear in the text box but the value
        // stays at its initial 0.
        QCOMPARE(f.ui().txtValue_0->text(), QStringLiteral("0"));
        QCOMPARE(f.topLamp(), StatusLamps::Green);
    }
};

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
