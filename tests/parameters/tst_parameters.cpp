// The parameter rows through the real window: reads of one register, writes with function 6,
// and the decoding of the read reply into the box of the row last read.

#include "support/window_fixture.h"

#include "modbus/crc16.h"
#include "modbus/number_text.h"
#include "modbus/parameter_map.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QString kPortNotOpen = QStringLiteral(u"打开串口出错，请确定串口是否已被占用");
const QString kBadValue = QStringLiteral(u"你输入的值有误!");

// What an operation can leave behind, so that a refusal can be shown to change none of it.
struct Shown
{
    int cmdKind;
    int replyLen;
    int threshold;
    int buffered;
    int lamp;
    int paramIndex;
    QString cmdText;
    QString command;
    QString state;
    QStringList values;
    qsizetype sent;

    bool operator==(const Shown &) const = default;
};

char *toString(const Shown &s)
{
    return qstrdup(QStringLiteral("kind %1 len %2 threshold %3 buffered %4 lamp %5 index %6 "
                                  "CmdText '%7' txtCommand '%8' txtState '%9' values [%10] sent %11")
                       .arg(s.cmdKind).arg(s.replyLen).arg(s.threshold).arg(s.buffered).arg(s.lamp)
                       .arg(s.paramIndex).arg(s.cmdText, s.command, s.state, s.values.join(u'|'))
                       .arg(s.sent).toUtf8().constData());
}

// The parameter rows' controls, by row.
struct Rows
{
    explicit Rows(Ui::frmMain &ui)
        : value{ui.txtsetValue_0, ui.txtsetValue_1, ui.txtsetValue_2,
                ui.txtsetValue_3, ui.txtsetValue_4, ui.txtsetValue_5},
          read{ui.cmdREAD_0, ui.cmdREAD_1, ui.cmdREAD_2, ui.cmdREAD_3, ui.cmdREAD_4, ui.cmdREAD_5},
          write{ui.cmdSet_0, ui.cmdSet_1, ui.cmdSet_2, ui.cmdSet_3, ui.cmdSet_4, ui.cmdSet_5}
    {
    }

    QLineEdit *value[6];
    QPushButton *read[6];
    QPushButton *write[6];
};

// The window with the Modbus settings at station 2, as the sensor under test answers.
class ParameterWindow : public WindowFixture
{
public:
    ParameterWindow() : rows(ui()) { ui().txtStationID->setText(QStringLiteral("2")); }

    void read(int row) { click(rows.read[row]); }
    void write(int row) { click(rows.write[row]); }
    // Write `text` in row `row`.
    void write(int row, const QString &text)
    {
        rows.value[row]->setText(text);
        write(row);
    }
    // A read of `row` answered with `value`.
    void readAnswered(int row, int value)
    {
        read(row);
        comm.deliver(replyOf(value));
    }

    static QByteArray replyOf(int value)
    {
        QByteArray frame = QByteArray::fromHex("020302") + QByteArray(1, char(value >> 8)) + QByteArray(1, char(value & 0xFF));
        const std::uint16_t crc = crc16Modbus(std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size())));
        return frame + char(crc & 0xFF) + char(crc >> 8);
    }

    Shown shown()
    {
        QStringList values;
        for (const QLineEdit *box : rows.value)
            values.append(box->text());
        return {state().CmdKind, state().ReplyLen, comm.RThreshold(), comm.InBufferCount(), int(topLamp()),
                state().ParamIndex, state().CmdText, ui().txtCommand->text(), ui().txtState->toPlainText(),
                values, comm.sent.size()};
    }

    Rows rows;
};

// A sent frame as the window shows it: each byte text followed by one space.
QString shownText(const QByteArray &spacedHex)
{
    return QString::fromLatin1(spacedHex) + u' ';
}

} // namespace

class TestParameters : public QObject
{
    Q_OBJECT

private slots:
    // The red hint beside each row is the range the command line enforces for that row.
    void hintsAreTheParameterMap()
    {
        ParameterWindow f;
        const QLabel *hints[ParameterRowCount] = {f.ui().Label2_1, f.ui().Label2_3, f.ui().Label2_6,
                                                  f.ui().Label2_0, f.ui().Label2_2, f.ui().Label2_4};
        for (int row = 0; row < ParameterRowCount; ++row) {
            const std::string_view hint = parameterRows()[std::size_t(row)].hint;
            QCOMPARE(hints[row]->text(), QString::fromUtf8(hint.data(), qsizetype(hint.size())));
        }
    }

    // Bytes 0, 1 and 3 of the read come from the Modbus settings boxes.
    void readRequest_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("frame");

        const auto row = [](const char *frame, const char *station, const char *function, const char *start, int r) {
            QTest::newRow(frame) << QString::fromUtf8(station) << QString::fromUtf8(function) << QString::fromUtf8(start)
                                 << r << QByteArray(frame);
        };
        row("02 03 00 04 00 01 C5 F8", "2", "3", "0", 0);
        row("02 03 00 05 00 01 94 38", "2", "3", "0", 1);
        row("02 03 00 06 00 01 64 38", "2", "3", "0", 2);
        row("02 03 00 07 00 01 35 F8", "2", "3", "0", 3);
        row("02 03 00 08 00 01 05 FB", "2", "3", "0", 4);
        row("02 03 00 09 00 01 54 3B", "2", "3", "0", 5);
        row("02 03 00 0C 00 01 44 3A start 3 row 5", "2", "3", "3", 5);
        row("02 03 00 06 00 01 64 38 start 2.9 row 0 rounds down", "2", "3", "2.9", 0);
        row("02 03 00 FF 00 01 B4 09 start 246 row 5", "2", "3", "246", 5);
        row("02 03 00 00 00 01 84 39 start 250 row 5 is 259", "2", "3", "250", 5);
        row("02 03 00 00 00 01 84 39 start -4 row 0", "2", "3", "-4", 0);
        row("02 03 00 00 00 01 84 39 start -4.5 row 0 is -1", "2", "3", "-4.5", 0);
        row("02 03 00 00 00 01 84 39 start abc", "2", "3", "abc", 0);
        row("02 04 00 04 00 01 70 38 function 3.5", "2", "3.5", "0", 0);
        row("02 02 00 04 00 01 F8 38 function 2.5", "2", "2.5", "0", 0);
        row("02 04 00 04 00 01 70 38 function 3.6", "2", "3.6", "0", 0);
        row("02 00 00 04 00 01 81 F8 function 255.5 is 256", "2", "255.5", "0", 0);
        row("02 00 00 04 00 01 81 F8 function empty", "2", "", "0", 0);
        row("03 03 00 04 00 01 C4 29 station 3.7", "3.7", "3", "0", 0);
        row("00 03 00 04 00 01 C4 1A station abc", "abc", "3", "0", 0);
        row("00 03 00 04 00 01 C4 1A station 256", "256", "3", "0", 0);
        row("00 03 00 04 00 01 C4 1A station -0.5", "-0.5", "3", "0", 0);
        row("FF 03 00 04 00 01 D0 15 station 255.9", "255.9", "3", "0", 0);
    }

    void readRequest()
    {
        QFETCH(QString, station);
        QFETCH(QString, function);
        QFETCH(QString, start);
        QFETCH(int, row);
        QFETCH(QByteArray, frame);

        ParameterWindow f;
        f.ui().txtStationID->setText(station);
        f.ui().txtFunID->setText(function);
        f.ui().txtStartID->setText(start);
        f.ui().txtState->setPlainText(QStringLiteral(" 01 02"));
        f.read(row);

        QCOMPARE(f.comm.sent.size(), 1);
        QCOMPARE(f.lastSent(), frame.left(23));
        QCOMPARE(f.ui().txtCommand->text(), shownText(frame.left(23)));
        QCOMPARE(f.state().CmdText, f.ui().txtCommand->text());
        QCOMPARE(f.ui().txtState->toPlainText(), QString());
        QCOMPARE(int(f.state().ParamIndex), row);
        QCOMPARE(int(f.state().ReplyLen), 7);
        QCOMPARE(int(f.state().CmdKind), 2);
        QCOMPARE(f.comm.RThreshold(), 7);
        // The reply is awaited: yellow until it comes.
        QCOMPARE(f.topLamp(), StatusLamps::Yellow);
        QVERIFY(f.prompter.boxes.isEmpty());
    }

    // The port test comes after ParamIndex is taken and before anything is sent; the red lamp
    // comes only once the operator has closed the box.
    void readWithPortClosed_data()
    {
        QTest::addColumn<int>("row");
        for (int row : {0, 3, 5})
            QTest::newRow(qPrintable(QStringLiteral("row %1").arg(row))) << row;
    }

    void readWithPortClosed()
    {
        QFETCH(int, row);
        ParameterWindow f;
        f.read(2);
        const QString command = f.ui().txtCommand->text();
        f.comm.setPortOpen(false);
        f.ui().txtState->setPlainText(QStringLiteral(" 01 02"));

        StatusLamps::Lamp lampWhileOpen = StatusLamps::Red;
        f.prompter.onShow = [&] { lampWhileOpen = f.topLamp(); };
        f.read(row);

        QCOMPARE(f.prompter.texts(), QStringList{kPortNotOpen});
        QCOMPARE(f.prompter.boxes.first().title, QString());
        QVERIFY(f.prompter.boxes.first().icon == Prompter::Icon::None);
        QCOMPARE(lampWhileOpen, StatusLamps::Yellow);
        QCOMPARE(f.topLamp(), StatusLamps::Red);
        QCOMPARE(f.state().PortReady, false);
        QCOMPARE(f.ui().txtCommand->text(), command);
        QCOMPARE(f.ui().txtState->toPlainText(), QString());
        QCOMPARE(int(f.state().ParamIndex), row);
        QCOMPARE(f.comm.sent.size(), 1);
        // The receiver stays as the earlier read left it.
        QCOMPARE(int(f.state().CmdKind), 2);
        QCOMPARE(f.comm.RThreshold(), 7);
    }

    void decode_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");

        QTest::newRow("02 03 02 27 10 E6 78 row 0") << 0 << QByteArray("02 03 02 27 10 E6 78") << "1.0000";
        QTest::newRow("02 03 02 00 00 FC 44 row 0") << 0 << QByteArray("02 03 02 00 00 FC 44") << "0.0000";
        QTest::newRow("02 03 02 FF FF FD F4 row 0") << 0 << QByteArray("02 03 02 FF FF FD F4") << "6.5535";
        QTest::newRow("02 03 02 00 01 3D 84 row 0") << 0 << QByteArray("02 03 02 00 01 3D 84") << "0.0001";
        QTest::newRow("02 03 02 30 39 28 56 row 0") << 0 << QByteArray("02 03 02 30 39 28 56") << "1.2345";
        QTest::newRow("02 03 02 00 02 7D 85 row 1") << 1 << QByteArray("02 03 02 00 02 7D 85") << "2";
        QTest::newRow("02 03 02 FF FF FD F4 row 2") << 2 << QByteArray("02 03 02 FF FF FD F4") << "65535";
        QTest::newRow("02 03 02 00 00 FC 44 row 3") << 3 << QByteArray("02 03 02 00 00 FC 44") << "0";
        QTest::newRow("02 03 02 01 00 FD D4 row 4") << 4 << QByteArray("02 03 02 01 00 FD D4") << "256";
        QTest::newRow("02 03 02 03 E8 FC FA row 5") << 5 << QByteArray("02 03 02 03 E8 FC FA") << "1000";
        QTest::newRow("02 03 02 00 07 BD 86 00 00 row 2, longer") << 2 << QByteArray("02 03 02 00 07 BD 86 00 00") << "7";
    }

    void decode()
    {
        QFETCH(int, row);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);

        ParameterWindow f;
        QStringList expected = f.shown().values;
        expected[row] = text;
        f.read(row);
        f.reply(reply.constData());

        QCOMPARE(f.shown().values, expected);
        QCOMPARE(f.ui().txtState->toPlainText(),
                 QString::fromLatin1(QByteArray::fromHex(reply).toHex(' ').toUpper().prepend(' ')));
        QCOMPARE(f.topLamp(), StatusLamps::Green);
    }

    // A read that stops at the closed port still moves ParamIndex, and the box the next
    // parameter reply goes to moves with it.
    void replyGoesToBoxOfParamIndex()
    {
        ParameterWindow f;
        f.read(2);
        f.comm.setPortOpen(false);
        f.read(1);
        f.comm.deliver(ParameterWindow::replyOf(7));

        QCOMPARE(f.rows.value[1]->text(), QStringLiteral("7"));
        QCOMPARE(f.rows.value[2]->text(), QStringLiteral("1"));
    }

    // After a port selection every byte raises the event while CmdKind is still 2; the bytes
    // a reply lacks count as 0.
    void shortReplyAtThresholdOne_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("02 03 02 01 row 2") << 2 << QByteArray("02 03 02 01") << "256";
        QTest::newRow("02 03 02 27 row 0") << 0 << QByteArray("02 03 02 27") << "0.9984";
        QTest::newRow("02 row 2") << 2 << QByteArray("02") << "0";
        QTest::newRow("02 03 row 0") << 0 << QByteArray("02 03") << "0.0000";
    }

    void shortReplyAtThresholdOne()
    {
        QFETCH(int, row);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);

        ParameterWindow f;
        f.read(row);
        emit f.ui().Combo1->activated(f.ui().Combo1->currentIndex());
        QCOMPARE(f.comm.RThreshold(), 1);
        f.reply(reply.constData());

        QCOMPARE(f.rows.value[row]->text(), text);
        QCOMPARE(f.ui().txtState->toPlainText(), QString::fromLatin1(reply).prepend(u' '));
    }

    void lateReadReplyAfterWriteIsNotDecoded()
    {
        ParameterWindow f;
        f.read(2);
        f.write(1, QStringLiteral("2"));
        QCOMPARE(int(f.state().CmdKind), 3);
        f.reply("02 03 02 00 07 BD 86");

        QCOMPARE(f.rows.value[2]->text(), QStringLiteral("1"));
        QCOMPARE(f.rows.value[1]->text(), QStringLiteral("2"));
        QCOMPARE(f.ui().txtState->toPlainText(), QStringLiteral(" 02 03 02 00 07 BD 86"));
        QCOMPARE(f.topLamp(), StatusLamps::Green);
    }

    // Five bytes stay below the armed 7: no event. Were they not discarded by the next read,
    // its reply would be read behind them and bytes 3 and 4 would be 30 F1.
    void exceptionReplyWaitsAndIsDiscarded()
    {
        ParameterWindow f;
        f.read(2);
        const int events = f.state().EventCount;
        f.reply("02 83 02 30 F1");

        QCOMPARE(f.state().EventCount, events);
        QCOMPARE(f.ui().txtState->toPlainText(), QString());
        QCOMPARE(f.topLamp(), StatusLamps::Yellow);
        QCOMPARE(f.comm.InBufferCount(), 5);

        f.read(2);
        QCOMPARE(f.comm.InBufferCount(), 0);
        f.reply("02 03 02 00 64 FD AF");
        QCOMPARE(f.rows.value[2]->text(), QStringLiteral("100"));
    }

    // The value is taken in single precision, scaled ×10000 in row 0, offset by 65536 when
    // negative and rounded halves to even. The rows marked "float" give another frame when
    // worked in double precision.
    void writeRequest_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("frame");

        const auto row = [](const char *frame, int r, const char *station, const char *value, const char *note = "") {
            QTest::newRow(qPrintable(QStringLiteral("%1 row %2 %3 %4").arg(QLatin1String(frame)).arg(r)
                                         .arg(QString::fromUtf8(value), QLatin1String(note))))
                << r << QString::fromUtf8(station) << QString::fromUtf8(value) << QByteArray(frame);
        };
        row("02 06 0A 04 27 10 D1 DC", 0, "2", "1.0000");
        row("02 06 0A 04 D8 F0 91 A4", 0, "2", "-1");
        row("02 06 0A 06 FF FF 6B 90", 2, "2", "-1");
        row("02 06 0A 06 00 01 AB E0", 2, "2", "-65535");
        row("02 06 0A 06 FF FF 6B 90", 2, "2", "65535");
        row("02 06 0A 06 00 02 EB E1", 2, "2", "2.5");
        row("02 06 0A 06 00 04 6B E3", 2, "2", "3.5");
        row("02 06 0A 06 00 00 6A 20", 2, "2", "0.5");
        row("02 06 0A 06 00 02 EB E1", 2, "2", "1.5");
        row("02 06 0A 06 FF FE AA 50", 2, "2", "-1.5");
        row("02 06 0A 06 FF FE AA 50", 2, "2", "-2.5");
        row("02 06 0A 04 FF FF CA 50", 0, "2", "-0.0001");
        row("02 06 0A 06 00 07 2B E2", 2, "2", "  7  ");
        row("02 06 0A 06 00 05 AA 23", 2, "2", "+5");
        row("02 06 0A 06 03 E8 6A 9E", 2, "2", "1e3");
        row("02 06 0A 05 00 00 9A 20", 1, "2", "0.00", "default text");
        row("02 06 0A 05 00 02 1B E1", 1, "2", "2");
        row("02 06 0A 08 00 01 CA 23", 4, "2", "1", "hidden");
        row("02 06 0A 09 00 01 9B E3", 5, "2", "1", "hidden");
        row("02 06 0A 04 07 D0 C8 4C", 0, "2", "0.2");
        row("02 06 0A 04 30 39 1F F2", 0, "2", "1.2345");
        row("02 06 0A 04 FF FF CA 50", 0, "2", "6.5535");
        row("02 06 0A 04 00 00 CB E0", 0, "2", "-6.5536");
        row("02 06 0A 04 00 00 CB E0", 0, "2", "-6.55365", "-0.5 rounds to 0");
        row("02 06 0A 04 27 10 D1 DC", 0, "2", "1.00005", "float");
        row("02 06 0A 04 00 02 4A 21", 0, "2", "0.00015", "float");
        row("02 06 0A 04 4E 23 BF 99", 0, "2", "2.00025", "float");
        row("02 06 0A 04 FF FF CA 50", 0, "2", "6.55355", "float");
        row("02 06 0A 06 00 02 EB E1", 2, "2", "2.50000001", "float");
        row("02 06 0A 06 FF FE AA 50", 2, "2", "-2.50001", "float");
        row("02 06 0A 06 FF FF 6B 90", 2, "2", "65535.001", "float");
        row("02 06 0A 06 00 01 AB E0", 2, "2", "-65535.001", "float");
        row("03 06 0A 06 00 07 2A 33", 2, "3.7", "7", "station");
        row("FF 06 0A 06 00 07 3E 0F", 2, "255", "7", "station");
        row("00 06 0A 06 00 07 2A 00", 2, "0", "7", "station");
    }

    void writeRequest()
    {
        QFETCH(int, row);
        QFETCH(QString, station);
        QFETCH(QString, value);
        QFETCH(QByteArray, frame);

        ParameterWindow f;
        f.ui().txtStationID->setText(station);
        f.ui().txtState->setPlainText(QStringLiteral(" 01 02"));
        f.write(row, value);

        QCOMPARE(f.prompter.texts(), QStringList());
        QCOMPARE(f.comm.sent.size(), 1);
        QCOMPARE(f.lastSent(), frame);
        QCOMPARE(f.ui().txtCommand->text(), shownText(frame));
        QCOMPARE(f.state().CmdText, f.ui().txtCommand->text());
        QCOMPARE(f.ui().txtState->toPlainText(), QString());
        QCOMPARE(int(f.state().CmdKind), 3);
        QCOMPARE(int(f.state().ReplyLen), 6);
        QCOMPARE(f.comm.RThreshold(), 6);
        QCOMPARE(f.topLamp(), StatusLamps::Green);

        // The sensor echoes the write: shown, not decoded.
        const QStringList values = f.shown().values;
        f.reply(frame.constData());
        QCOMPARE(f.ui().txtState->toPlainText(), QString::fromLatin1(frame).prepend(u' '));
        QCOMPARE(f.shown().values, values);
    }

    // Row 3 sends a code 12 to 15 when its own box holds 1, 2, 4 or 8, whichever row was read
    // last and whatever that row's box holds.
    void correctionCode_data()
    {
        QTest::addColumn<int>("readRow");    // -1: no read since start-up
        QTest::addColumn<int>("readValue");  // the value the read's reply carries
        QTest::addColumn<QString>("indexBox"); // then put into the box of ParamIndex; null: leave
        QTest::addColumn<QString>("value");  // row 3's own box; null: leave
        QTest::addColumn<QByteArray>("frame");

        const QString leave;
        QTest::newRow("02 06 0A 07 03 E8 3B 5E start-up, 1000") << -1 << 0 << leave << "1000" << QByteArray("02 06 0A 07 03 E8 3B 5E");
        QTest::newRow("02 06 0A 07 00 0F 7B E4 start-up, 8") << -1 << 0 << leave << "8" << QByteArray("02 06 0A 07 00 0F 7B E4");
        QTest::newRow("02 06 0A 07 00 0C 3B E5 start-up, 1") << -1 << 0 << leave << "1" << QByteArray("02 06 0A 07 00 0C 3B E5");
        QTest::newRow("02 06 0A 07 00 0D FA 25 start-up, 2") << -1 << 0 << leave << "2" << QByteArray("02 06 0A 07 00 0D FA 25");
        QTest::newRow("02 06 0A 07 00 0E BA 24 start-up,  4 ") << -1 << 0 << leave << " 4 " << QByteArray("02 06 0A 07 00 0E BA 24");
        QTest::newRow("02 06 0A 07 00 0F 7B E4 start-up, 8.0") << -1 << 0 << leave << "8.0" << QByteArray("02 06 0A 07 00 0F 7B E4");
        QTest::newRow("02 06 0A 07 00 03 7B E1 start-up, 3") << -1 << 0 << leave << "3" << QByteArray("02 06 0A 07 00 03 7B E1");
        QTest::newRow("02 06 0A 07 00 01 FA 20 start-up, 1.00001") << -1 << 0 << leave << "1.00001" << QByteArray("02 06 0A 07 00 01 FA 20");
        QTest::newRow("02 06 0A 07 FF FF 3A 50 start-up, 65535") << -1 << 0 << leave << "65535" << QByteArray("02 06 0A 07 FF FF 3A 50");
        QTest::newRow("02 06 0A 07 00 01 FA 20 start-up, -65535") << -1 << 0 << leave << "-65535" << QByteArray("02 06 0A 07 00 01 FA 20");
        QTest::newRow("02 06 0A 07 00 00 3B E0 start-up, 0.4") << -1 << 0 << leave << "0.4" << QByteArray("02 06 0A 07 00 00 3B E0");
        QTest::newRow("02 06 0A 07 03 E8 3B 5E box 0 holds 2") << -1 << 0 << "2" << "1000" << QByteArray("02 06 0A 07 03 E8 3B 5E");
        QTest::newRow("02 06 0A 07 00 05 FB E3 box 0 holds abc") << -1 << 0 << "abc" << "5" << QByteArray("02 06 0A 07 00 05 FB E3");
        QTest::newRow("02 06 0A 07 00 05 FB E3 box 0 empty") << -1 << 0 << "" << "5" << QByteArray("02 06 0A 07 00 05 FB E3");
        QTest::newRow("02 06 0A 07 00 0F 7B E4 row 3 read, 8") << 3 << 5 << "8" << leave << QByteArray("02 06 0A 07 00 0F 7B E4");
        QTest::newRow("02 06 0A 07 03 E8 3B 5E row 3 read, 1000") << 3 << 5 << "1000" << leave << QByteArray("02 06 0A 07 03 E8 3B 5E");
        QTest::newRow("02 06 0A 07 00 0F 7B E4 row 3 read as 8") << 3 << 8 << leave << leave << QByteArray("02 06 0A 07 00 0F 7B E4");
        QTest::newRow("02 06 0A 07 03 E8 3B 5E row 1 read as 2") << 1 << 2 << leave << "1000" << QByteArray("02 06 0A 07 03 E8 3B 5E");
        QTest::newRow("02 06 0A 07 00 05 FB E3 row 1 read as 5") << 1 << 5 << leave << "5" << QByteArray("02 06 0A 07 00 05 FB E3");
        QTest::newRow("02 06 0A 07 03 E8 3B 5E row 0 read as 10000") << 0 << 10000 << leave << "1000" << QByteArray("02 06 0A 07 03 E8 3B 5E");
        QTest::newRow("02 06 0A 07 00 0E BA 24 row 5 read as 1000, 4") << 5 << 1000 << leave << "4" << QByteArray("02 06 0A 07 00 0E BA 24");
    }

    void correctionCode()
    {
        QFETCH(int, readRow);
        QFETCH(int, readValue);
        QFETCH(QString, indexBox);
        QFETCH(QString, value);
        QFETCH(QByteArray, frame);

        ParameterWindow f;
        if (readRow >= 0)
            f.readAnswered(readRow, readValue);
        if (!indexBox.isNull())
            f.rows.value[f.state().ParamIndex]->setText(indexBox);
        if (!value.isNull())
            f.rows.value[3]->setText(value);
        f.write(3);

        QCOMPARE(f.prompter.texts(), QStringList());
        QCOMPARE(f.lastSent(), frame);
    }

    // Refused writes: the two limits the operator is told of, and every case that would
    // otherwise send a value or station that is no byte or register. Nothing at all changes.
    void writeRefused_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");

        const QString badStation = QStringLiteral(u"你输入的设备地址格式有误!");
        QTest::newRow("65536") << 2 << "2" << "65536" << kBadValue;
        QTest::newRow("-65536") << 2 << "2" << "-65536" << kBadValue;
        QTest::newRow("65535.4 in single precision is above 65535") << 2 << "2" << "65535.4" << kBadValue;
        QTest::newRow("row 0 65536") << 0 << "2" << "65536" << kBadValue;
        QTest::newRow("row 3 65536") << 3 << "2" << "65536" << kBadValue;
        QTest::newRow("row 0 6.5536 scales to 65536") << 0 << "2" << "6.5536" << kBadValue;
        QTest::newRow("row 0 7") << 0 << "2" << "7" << kBadValue;
        QTest::newRow("row 0 -6.5537 offsets to -1") << 0 << "2" << "-6.5537" << kBadValue;
        QTest::newRow("row 0 -7") << 0 << "2" << "-7" << kBadValue;
        QTest::newRow("-0.3 offsets to 65536") << 2 << "2" << "-0.3" << kBadValue;
        QTest::newRow("-0.5 offsets to 65536") << 2 << "2" << "-0.5" << kBadValue;
        QTest::newRow("-0.0001 offsets to 65536") << 2 << "2" << "-0.0001" << kBadValue;
        QTest::newRow("row 0 -0.00003 offsets to 65536") << 0 << "2" << "-0.00003" << kBadValue;
        QTest::newRow("station abc") << 2 << "abc" << "7" << badStation;
        QTest::newRow("station empty") << 2 << "" << "7" << badStation;
        QTest::newRow("station 256") << 2 << "256" << "7" << badStation;
        QTest::newRow("station -1") << 2 << "-1" << "7" << badStation;
        QTest::newRow("station -0.5") << 2 << "-0.5" << "7" << badStation;
        QTest::newRow("station 1e300") << 2 << "1e300" << "7" << badStation;
        // The value is checked before the station.
        QTest::newRow("65536 and station abc") << 2 << "abc" << "65536" << kBadValue;
    }

    void writeRefused()
    {
        QFETCH(int, row);
        QFETCH(QString, station);
        QFETCH(QString, value);
        QFETCH(QString, message);

        ParameterWindow f;
        f.readAnswered(0, 10000);
        f.reply("02 03 02");
        f.rows.value[row]->setText(value);
        f.ui().txtStationID->setText(station);
        const Shown before = f.shown();
        QCOMPARE(before.buffered, 3);

        f.write(row);

        QCOMPARE(f.prompter.texts(), QStringList{message});
        QCOMPARE(f.prompter.boxes.first().title, QString());
        QVERIFY(f.prompter.boxes.first().icon == Prompter::Icon::None);
        QCOMPARE(f.shown(), before);
    }

    // Text in the value box that is no number is refused, in every kind of row.
    void valueText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isZero"); // else refused

        const auto refused = [](const char *name, const QString &text) { QTest::newRow(name) << text << false; };
        refused("empty", QString());
        refused("blanks", QStringLiteral("   "));
        refused("letters", QStringLiteral("abc"));
        refused("12abc", QStringLiteral("12abc"));
        refused("1 2", QStringLiteral("1 2"));
        refused("nan", QStringLiteral("nan"));
        refused("NaN", QStringLiteral("NaN"));
        refused("inf", QStringLiteral("inf"));
        refused("-inf", QStringLiteral("-inf"));
        refused("1e400", QStringLiteral("1e400"));
        refused("-1e400", QStringLiteral("-1e400"));
        refused("0x10", QStringLiteral("0x10"));
        refused("1,5", QStringLiteral("1,5"));
        refused("full-width 12", QStringLiteral(u"１２"));
        refused("full-width blank", QStringLiteral(u"　1"));
        refused("--1", QStringLiteral("--1"));
        refused(".", QStringLiteral("."));
        refused("-", QStringLiteral("-"));
        refused("1e", QStringLiteral("1e"));
        refused("megabyte of digits", QString(1 << 20, u'9'));
        refused("megabyte of blanks", QString(1 << 20, u' '));
        QTest::newRow("-0") << QStringLiteral("-0") << true;
        QTest::newRow("+0.0e5") << QStringLiteral("+0.0e5") << true;
        QTest::newRow("megabyte of zeros") << QString(1 << 20, u'0') << true;
    }

    void valueText()
    {
        QFETCH(QString, text);
        QFETCH(bool, isZero);

        // The box holds at most 32767 characters; the reader sees the whole text.
        QCOMPARE(readNumber(text.toStdString()).has_value(), isZero);
        const std::pair<int, QByteArray> zeroFrames[] = {{0, "02 06 0A 04 00 00 CB E0"}, {2, "02 06 0A 06 00 00 6A 20"}};
        for (const auto &[row, zeroFrame] : zeroFrames) {
            ParameterWindow f;
            f.write(row, text);
            if (isZero) {
                QCOMPARE(f.prompter.texts(), QStringList());
                QCOMPARE(f.lastSent(), zeroFrame);
            } else {
                QCOMPARE(f.prompter.texts(), QStringList{kBadValue});
                QCOMPARE(f.comm.sent.size(), 0);
                QCOMPARE(f.ui().txtCommand->text(), QString());
                QCOMPARE(int(f.state().CmdKind), 0);
            }
        }
        // Row 3 reads its own box before it looks for a code.
        ParameterWindow f;
        f.write(3, text);
        QCOMPARE(f.comm.sent.size(), isZero ? 1 : 0);
    }

    // The port is tested last: everything but the sending happens, without a message.
    void writeWithPortClosed_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("02 06 0A 04 27 10 D1 DC") << 0 << "1.0000" << QByteArray("02 06 0A 04 27 10 D1 DC");
        QTest::newRow("02 06 0A 06 FF FF 6B 90") << 2 << "-1" << QByteArray("02 06 0A 06 FF FF 6B 90");
        QTest::newRow("02 06 0A 09 00 01 9B E3") << 5 << "1" << QByteArray("02 06 0A 09 00 01 9B E3");
    }

    void writeWithPortClosed()
    {
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(QByteArray, frame);

        ParameterWindow f;
        f.read(1);
        f.comm.setPortOpen(false);
        f.reply("02 03 02");
        QCOMPARE(f.comm.InBufferCount(), 3);
        f.write(row, value);

        QCOMPARE(f.prompter.texts(), QStringList());
        QCOMPARE(f.comm.sent.size(), 1); // the read only
        QCOMPARE(f.ui().txtCommand->text(), shownText(frame));
        QCOMPARE(f.topLamp(), StatusLamps::Red);
        QCOMPARE(int(f.state().CmdKind), 3);
        QCOMPARE(int(f.state().ReplyLen), 6);
        QCOMPARE(f.comm.RThreshold(), 6);
        QCOMPARE(f.comm.InBufferCount(), 0);
        QCOMPARE(f.state().PortReady, true);
    }
};

QTEST_MAIN(TestParameters)
#include "tst_parameters.moc"
