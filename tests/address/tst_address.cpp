// The device address through the real window: the fixed address read, the address change with
// its checks in order, and the decoding of the reply into the old-address and station boxes.

#include "support/window_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QByteArray kAddressRead = QByteArrayLiteral("FA 25 02 00 00 01 99 FE");
const QString kBadOld = QStringLiteral(u"你输入的原设备地址格式有误!");
const QString kBadNew = QStringLiteral(u"你输入的目标设备地址格式有误!");
const QString kBelow = QStringLiteral(u"请指定正确的设备地址，正确值范围为1-249");
const QString kAbove = QStringLiteral(u"请指定正确的设备地址，正确值范围为1-249!");

// What an operation can leave behind, so that a refusal can be shown to change none of it.
struct Shown
{
    int cmdKind;
    int replyLen;
    int threshold;
    int buffered;
    int lamp;
    QString cmdText;
    QString command;
    QString state;
    QString oldAddress;
    QString newAddress;
    QString station;
    qsizetype sent;

    bool operator==(const Shown &) const = default;
};

char *toString(const Shown &s)
{
    return qstrdup(QStringLiteral("kind %1 len %2 threshold %3 buffered %4 lamp %5 CmdText '%6' "
                                  "txtCommand '%7' txtState '%8' old '%9' new '%10' station '%11' sent %12")
                       .arg(s.cmdKind).arg(s.replyLen).arg(s.threshold).arg(s.buffered).arg(s.lamp)
                       .arg(s.cmdText, s.command, s.state, s.oldAddress, s.newAddress, s.station)
                       .arg(s.sent).toUtf8().constData());
}

class AddressWindow : public WindowFixture
{
public:
    void readAddress() { click(ui().cmdReadAdd); }
    void change(const QString &oldAddress, const QString &newAddress)
    {
        ui().txtSetID_0->setText(oldAddress);
        ui().txtSetID_1->setText(newAddress);
        click(ui().cmdChangeID);
    }
    // The port list chosen again: the port reopens armed for every single byte.
    void selectPortAgain()
    {
        QComboBox *ports = ui().Combo1;
        emit ports->activated(ports->currentIndex());
    }

    Shown shown()
    {
        return {state().CmdKind, state().ReplyLen, comm.RThreshold(), comm.InBufferCount(), int(topLamp()),
                state().CmdText, ui().txtCommand->text(), ui().txtState->toPlainText(),
                ui().txtSetID_0->text(), ui().txtSetID_1->text(), ui().txtStationID->text(), comm.sent.size()};
    }
};

// A sent frame as the window shows it: each byte text followed by one space.
QString shownText(const QByteArray &spacedHex)
{
    return QString::fromLatin1(spacedHex) + u' ';
}

QString receivedText(const QByteArray &spacedHex)
{
    return u' ' + QString::fromLatin1(spacedHex);
}

} // namespace

class TestAddress : public QObject
{
    Q_OBJECT

private slots:
    // The read goes to address 250 with function 0x25, whatever the Modbus settings hold.
    void readRequest_data()
    {
        QTest::addColumn<QStringList>("modbusBoxes"); // station, function, start, count
        QTest::newRow("defaults") << QStringList{"1", "3", "0", "1"};
        QTest::newRow("other station and start") << QStringList{"247", "6", "250", "24"};
        QTest::newRow("no numbers") << QStringList{"abc", "", "x", "-"};
    }

    void readRequest()
    {
        QFETCH(QStringList, modbusBoxes);
        AddressWindow f;
        f.ui().txtStationID->setText(modbusBoxes[0]);
        f.ui().txtFunID->setText(modbusBoxes[1]);
        f.ui().txtStartID->setText(modbusBoxes[2]);
        f.ui().txtDataLength->setText(modbusBoxes[3]);
        f.ui().txtState->setPlainText(QStringLiteral(" 01 02"));
        f.readAddress();

        QCOMPARE(f.prompter.texts(), QStringList());
        QCOMPARE(f.comm.sent.size(), 1);
        QCOMPARE(f.lastSent(), kAddressRead);
        QCOMPARE(f.ui().txtCommand->text(), shownText(kAddressRead));
        QCOMPARE(f.state().CmdText, f.ui().txtCommand->text());
        QCOMPARE(f.ui().txtState->toPlainText(), QString());
        QCOMPARE(int(f.state().CmdKind), 5);
        QCOMPARE(int(f.state().ReplyLen), 7);
        // The whole reply: its CRC is checked.
        QCOMPARE(f.comm.RThreshold(), 7);
        QCOMPARE(f.topLamp(), StatusLamps::Green);
    }

    // Both operations test the port last and say nothing: the frame is shown, not sent.
    void portClosed_data()
    {
        QTest::addColumn<bool>("isChange");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("replyLen");
        QTest::addColumn<int>("threshold");
        QTest::newRow("FA 25 02 00 00 01 99 FE") << false << kAddressRead << 7 << 7;
        QTest::newRow("01 06 0B 00 00 05 4B ED") << true << QByteArray("01 06 0B 00 00 05 4B ED") << 6 << 8;
    }

    void portClosed()
    {
        QFETCH(bool, isChange);
        QFETCH(QByteArray, frame);
        QFETCH(int, replyLen);
        QFETCH(int, threshold);

        AddressWindow f;
        f.comm.setPortOpen(false);
        f.reply("01 02 03");
        if (isChange)
            f.change(QStringLiteral("1"), QStringLiteral("5"));
        else
            f.readAddress();

        QCOMPARE(f.prompter.texts(), QStringList());
        QCOMPARE(f.comm.sent.size(), 0);
        QCOMPARE(f.ui().txtCommand->text(), shownText(frame));
        QCOMPARE(f.topLamp(), StatusLamps::Red);
        QCOMPARE(int(f.state().CmdKind), 5);
        QCOMPARE(int(f.state().ReplyLen), replyLen);
        QCOMPARE(f.comm.RThreshold(), threshold);
        QCOMPARE(f.comm.InBufferCount(), 0);
        QCOMPARE(f.state().PortReady, true);
    }

    // Byte 3 of the reply is the address; it goes into the old-address box and the station box.
    void readReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("address");
        QTest::newRow("05 25 02 05 00 41 9C") << QByteArray("05 25 02 05 00 41 9C") << "5";
        QTest::newRow("05 25 02 F9 00 00 9C") << QByteArray("05 25 02 F9 00 00 9C") << "249";
        QTest::newRow("00 25 02 00 00 8E CC") << QByteArray("00 25 02 00 00 8E CC") << "0";
        QTest::newRow("FF 25 02 FF 00 DB 28") << QByteArray("FF 25 02 FF 00 DB 28") << "255";
        QTest::newRow("FA 25 02 10 00 5B 18") << QByteArray("FA 25 02 10 00 5B 18") << "16";
    }

    void readReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, address);

        AddressWindow f;
        f.readAddress();
        f.reply(reply.constData());

        QCOMPARE(f.ui().txtSetID_0->text(), address);
        QCOMPARE(f.ui().txtStationID->text(), address);
        QCOMPARE(f.ui().txtSetID_1->text(), QStringLiteral("1"));
        QCOMPARE(f.ui().txtState->toPlainText(), receivedText(reply));
        QCOMPARE(f.topLamp(), StatusLamps::Green);
    }

    // Both operations wait for the whole reply: what is short of it raises no event, changes no
    // box and waits in the buffer for the next request to discard it.
    void shortReplyWaits_data()
    {
        QTest::addColumn<bool>("isChange");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("05 25 02 05 00 41: read, six of seven") << false << QByteArray("05 25 02 05 00 41");
        QTest::newRow("05 25 02 05 D0 40: read, a reply of six") << false << QByteArray("05 25 02 05 D0 40");
        QTest::newRow("01 06 0B 00 00 05: change, the echo without its CRC") << true << QByteArray("01 06 0B 00 00 05");
        QTest::newRow("05 25 02 05 00 41 9C: change, an address reply") << true << QByteArray("05 25 02 05 00 41 9C");
    }

    void shortReplyWaits()
    {
        QFETCH(bool, isChange);
        QFETCH(QByteArray, reply);

        AddressWindow f;
        if (isChange)
            f.change(QStringLiteral("1"), QStringLiteral("5"));
        else
            f.readAddress();
        const Shown before = f.shown();
        f.reply(reply.constData());

        Shown expected = before;
        expected.buffered = int(QByteArray::fromHex(reply).size());
        QCOMPARE(f.shown(), expected);
        QCOMPARE(f.state().EventCount, 0);
    }

    // After a port selection every byte raises the event while CmdKind is still 5: a reply
    // without a byte 3 is shown and changes no box.
    void shortReplyAtThresholdOne_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("address"); // null: unchanged
        QTest::newRow("05") << QByteArray("05") << QString();
        QTest::newRow("05 25") << QByteArray("05 25") << QString();
        QTest::newRow("05 25 02") << QByteArray("05 25 02") << QString();
        QTest::newRow("01 06 0B") << QByteArray("01 06 0B") << QString();
        // An echo of the change cut before its byte 5 carries no address at all.
        QTest::newRow("01 06 0B 00") << QByteArray("01 06 0B 00") << QString();
        QTest::newRow("05 25 02 07") << QByteArray("05 25 02 07") << "7";
    }

    void shortReplyAtThresholdOne()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, address);

        AddressWindow f;
        f.ui().txtSetID_0->setText(QStringLiteral("3"));
        f.ui().txtStationID->setText(QStringLiteral("3"));
        f.readAddress();
        f.selectPortAgain();
        QCOMPARE(f.comm.RThreshold(), 1);
        QCOMPARE(int(f.state().CmdKind), 5);
        f.reply(reply.constData());

        const QString expected = address.isNull() ? QStringLiteral("3") : address;
        QCOMPARE(f.ui().txtState->toPlainText(), receivedText(reply));
        QCOMPARE(f.ui().txtSetID_0->text(), expected);
        QCOMPARE(f.ui().txtStationID->text(), expected);
    }

    void changeRequest_data()
    {
        QTest::addColumn<QString>("oldAddress");
        QTest::addColumn<QString>("newAddress");
        QTest::addColumn<QByteArray>("frame");

        const auto row = [](const char *frame, const char *oldAddress, const char *newAddress) {
            QTest::newRow(qPrintable(QStringLiteral("%1 from %2 to %3").arg(QLatin1String(frame), QLatin1String(oldAddress),
                                                                              QLatin1String(newAddress))))
                << QString::fromLatin1(oldAddress) << QString::fromLatin1(newAddress) << QByteArray(frame);
        };
        row("01 06 0B 00 00 05 4B ED", "1", "5");
        row("01 06 0B 00 00 F9 4B AC", "1", "249");
        row("01 06 0B 00 00 F9 4B AC", "1", "249.9");
        row("01 06 0B 00 00 01 4A 2E", "1", "1");
        row("01 06 0B 00 00 02 0A 2F", "1.9", "2.9");
        row("FA 06 0B 00 00 01 5F A5", "250", "1");
        row("FF 06 0B 00 00 03 DE 31", "255.9", "3");
        row("0A 06 0B 00 00 01 4B 55", "1e1", "1");
        row("07 06 0B 00 00 08 8A 4E", " 7 ", "+8");
    }

    void changeRequest()
    {
        QFETCH(QString, oldAddress);
        QFETCH(QString, newAddress);
        QFETCH(QByteArray, frame);

        AddressWindow f;
        f.ui().txtState->setPlainText(QStringLiteral(" 01 02"));
        f.change(oldAddress, newAddress);

        QCOMPARE(f.prompter.texts(), QStringList());
        QCOMPARE(f.comm.sent.size(), 1);
        QCOMPARE(f.lastSent(), frame);
        QCOMPARE(f.ui().txtCommand->text(), shownText(frame));
        QCOMPARE(f.state().CmdText, f.ui().txtCommand->text());
        QCOMPARE(f.ui().txtState->toPlainText(), QString());
        QCOMPARE(int(f.state().CmdKind), 5);
        QCOMPARE(int(f.state().ReplyLen), 6);
        // The whole echo: its CRC is checked.
        QCOMPARE(f.comm.RThreshold(), 8);
        QCOMPARE(f.topLamp(), StatusLamps::Green);
        // HiByte and LoByte hold the CRC as sent: its low-order byte, then its high-order byte.
        const QByteArray wire = QByteArray::fromHex(frame);
        QCOMPARE(f.state().HiByte, std::optional<std::int32_t>(std::uint8_t(wire.at(6))));
        QCOMPARE(f.state().LoByte, std::uint8_t(wire.at(7)));
        // Only a decoded reply moves the station box.
        QCOMPARE(f.ui().txtStationID->text(), QStringLiteral("1"));
    }

    // The checks run in order (old readable, new readable, both at least 1, new at most 249)
    // and the first that fails names the message. A refusal changes nothing at all.
    void changeRefused_data()
    {
        QTest::addColumn<QString>("oldAddress");
        QTest::addColumn<QString>("newAddress");
        QTest::addColumn<QString>("message"); // null: a refusal in the program's own words

        const auto row = [](const char *oldAddress, const char *newAddress, const QString &message) {
            QTest::newRow(qPrintable(QStringLiteral("'%1' to '%2'").arg(QString::fromUtf8(oldAddress), QString::fromUtf8(newAddress))))
                << QString::fromUtf8(oldAddress) << QString::fromUtf8(newAddress) << message;
        };
        row("0", "5", kBelow);
        row("0.5", "5", kBelow);
        row("-1", "5", kBelow);
        row("-0.5", "5", kBelow);
        row("1", "0", kBelow);
        row("1", "-3", kBelow);
        row("1", "0.9", kBelow);
        row("0", "250", kBelow);
        row("-5", "300", kBelow);
        row("1", "250", kAbove);
        row("1", "250.1", kAbove);
        row("1", "1e3", kAbove);
        row("300", "250", kAbove);
        row("", "5", kBadOld);
        row("abc", "5", kBadOld);
        row("abc", "", kBadOld);
        row("", "abc", kBadOld);
        row("abc", "250", kBadOld);
        row("abc", "0", kBadOld);
        row("0x10", "5", kBadOld);
        row("１", "5", kBadOld);
        row("1", "", kBadNew);
        row("1", "x", kBadNew);
        row("0", "", kBadNew);
        row("300", "abc", kBadNew);
        row("1", "nan", kBadNew);
        // Above 255 the old address is no byte: refused, in the program's own words.
        row("256", "5", QString());
        row("1e300", "5", QString());
    }

    void changeRefused()
    {
        QFETCH(QString, oldAddress);
        QFETCH(QString, newAddress);
        QFETCH(QString, message);

        // A parameter read answered, then three stray bytes waiting below its threshold.
        AddressWindow f;
        f.click(f.ui().cmdREAD_1);
        f.reply("01 03 02 00 02 39 85");
        f.reply("01 03 02");
        f.ui().txtSetID_0->setText(oldAddress);
        f.ui().txtSetID_1->setText(newAddress);
        const Shown before = f.shown();
        QCOMPARE(before.buffered, 3);

        f.click(f.ui().cmdChangeID);

        QCOMPARE(f.prompter.boxes.size(), 1);
        if (message.isNull())
            QVERIFY(!f.prompter.boxes.first().text.isEmpty());
        else
            QCOMPARE(f.prompter.boxes.first().text, message);
        QCOMPARE(f.prompter.boxes.first().title, QString());
        QVERIFY(f.prompter.boxes.first().icon == Prompter::Icon::None);
        QCOMPARE(f.shown(), before);
    }

    // A sensor may answer the change with the standard echo of the write to 0x0B00: the new
    // address is then byte 5. Every other reply gives its byte 3. The next measurement goes
    // to the address shown.
    void changeReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("address");
        QTest::newRow("01 06 0B 00 00 05 4B ED echo") << QByteArray("01 06 0B 00 00 05 4B ED") << 5;
        QTest::newRow("FA 06 0B 00 00 09 5E 63 echo from 250") << QByteArray("FA 06 0B 00 00 09 5E 63") << 9;
        QTest::newRow("01 06 0B 01 00 05 1A 2D register 0B01") << QByteArray("01 06 0B 01 00 05 1A 2D") << 1;
        QTest::newRow("01 03 0B 00 00 05 87 ED function 3") << QByteArray("01 03 0B 00 00 05 87 ED") << 0;
        QTest::newRow("01 06 0A 00 00 05 4A 11 register 0A00") << QByteArray("01 06 0A 00 00 05 4A 11") << 0;
        QTest::newRow("05 25 02 05 00 41 9C 00 address reply, a byte after") << QByteArray("05 25 02 05 00 41 9C 00") << 5;
    }

    void changeReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, address);

        AddressWindow f;
        f.change(QStringLiteral("1"), QStringLiteral("5"));
        f.reply(reply.constData());

        const QString text = QString::number(address);
        QCOMPARE(f.ui().txtSetID_0->text(), text);
        QCOMPARE(f.ui().txtStationID->text(), text);
        QCOMPARE(f.ui().txtSetID_1->text(), QStringLiteral("5"));
        QCOMPARE(f.ui().txtState->toPlainText(), receivedText(reply));

        f.click(f.ui().comDoOnce);
        QCOMPARE(f.comm.sent.size(), 2);
        QCOMPARE(int(std::uint8_t(f.comm.sent.last().at(0))), address);
    }
};

QTEST_MAIN(TestAddress)
#include "tst_address.moc"
