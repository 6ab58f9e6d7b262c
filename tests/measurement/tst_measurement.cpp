// The measurement query ("单次"), its decoder, the polling loop ("循环", the tick, "停止") and the
// active-upload mode ("主动上传模式"), driven through the real window on the fake serial control.

#include "modbus/crc16.h"
#include "support/widget_paint.h"
#include "support/window_fixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The operator's texts, written out here rather than taken from the program, so that a changed
// character shows up.
const QString kPortNotOpen = QStringLiteral("打开串口出错，请确定串口是否已被占用");
const QString kBadStation = QStringLiteral("你输入的设备地址格式有误!");
const QString kBadFunction = QStringLiteral("你输入的功能码格式有误!");
const QString kBadDataLength = QStringLiteral("你输入的数据长度格式有误!");
const QString kBadStart = QStringLiteral("你输入的起始地址格式有误!");
const QString kDataLengthRange = QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-24!");
const QString kIntervalNotNumber = QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为100-60000!");
const QString kIntervalRange = QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!");

// Marks a value box so that a test can tell "left alone" from "written".
const QString kKeep = QStringLiteral("keep");

// QColor::rgb() returns an opaque value, so these need the FF alpha byte in front to compare equal
// to what textRgb() reads.
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kBlue = 0xFF0000FF;

// What an untouched window sends: station 1, function 3, start 0, count 1. It is spaced hex text,
// the form in which lastSent() is compared.
const QByteArray kDefaultRequest = QByteArrayLiteral("01 03 00 00 00 01 84 0A");

// badText_data() uses these values as indexes into its list of boxes, so the order here and the
// order there must stay the same.
enum Box { Station, Function, Start, Count, Interval };

// Any value other than the first four ends at the timer box, so a new enumerator needs a case of
// its own.
QLineEdit *box(WindowFixture &f, int which)
{
    switch (which) {
    case Station: return f.ui().txtStationID;
    case Function: return f.ui().txtFunID;
    case Start: return f.ui().txtStartID;
    case Count: return f.ui().txtDataLength;
    default: return f.ui().txtTimerSet;
    }
}

// The index in this array is the slot number that the tests speak of. Slot 0 is txtValue_0, which
// the decoder fills by a different rule from the other three.
std::array<QLineEdit *, 4> valueBoxes(WindowFixture &f)
{
    return {f.ui().txtValue_0, f.ui().txtValue_1, f.ui().txtValue_2, f.ui().txtValue_3};
}

QStringList valueTexts(WindowFixture &f)
{
    QStringList texts;
    for (QLineEdit *value : valueBoxes(f))
        texts.append(value->text());
    return texts;
}

// Call it after the query and before the reply: whatever no longer reads "keep" was then written
// by the decoder. Only the text changes, so the colours that the query painted survive.
void markValues(WindowFixture &f)
{
    for (QLineEdit *value : valueBoxes(f))
        value->setText(kKeep);
}

QRgb textRgb(const QLineEdit *box)
{
    return box->palette().color(QPalette::Text).rgb();
}

std::vector<QRgb> valueColours(WindowFixture &f)
{
    std::vector<QRgb> colours;
    for (QLineEdit *value : valueBoxes(f))
        colours.push_back(textRgb(value));
    return colours;
}

// Changes the text colour in a copy of the box's own palette, so that its other colours stay as
// they were.
void paint(QLineEdit *box, QRgb rgb)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, QColor::fromRgb(rgb));
    box->setPalette(palette);
}

// A Modbus read reply with its CRC, low-order byte first; the program checks none of it, but
// replies that a real sensor could send keep the tests honest.
QByteArray readReply(const QByteArray &registers)
{
    QByteArray reply = QByteArrayLiteral("\x01\x03");
    // The count goes out as a single byte, so the registers may take up at most 255 bytes.
    reply.append(char(registers.size()));
    reply.append(registers);
    // The CRC covers the address, the function, the count and the registers. It must be taken
    // before either of its own bytes is appended.
    const std::uint16_t crc = crc16Modbus(
        std::span(reinterpret_cast<const std::uint8_t *>(reply.constData()), std::size_t(reply.size())));
    reply.append(char(crc & 0xFF));
    reply.append(char(crc >> 8));
    return reply;
}

// High-order byte first, the reverse of the CRC: 500 becomes 01 F4. The value has to lie in 0 to
// 65535, since higher bits are cut off.
QByteArray registerBytes(int v)
{
    QByteArray bytes;
    bytes.append(char(v >> 8));
    bytes.append(char(v & 0xFF));
    return bytes;
}

// Sets the four boxes that make up a request. The timer box is not touched.
void setModbusBoxes(WindowFixture &f, const QString &station, const QString &function, const QString &start,
                    const QString &count)
{
    f.ui().txtStationID->setText(station);
    f.ui().txtFunID->setText(function);
    f.ui().txtStartID->setText(start);
    f.ui().txtDataLength->setText(count);
}

// One tick of Timer2, as its timeout would bring it, through the window's own connection.
void tick(WindowFixture &f)
{
    // The signal is invoked by name because QTimer keeps it private to itself. The direct call
    // means that the window has handled the tick by the time this returns, and the timer need not
    // be running.
    QVERIFY(QMetaObject::invokeMethod(&f.window->Timer2(), "timeout", Qt::DirectConnection));
}

// The command box has a blank after every byte, the last one included, so an eight-byte frame
// takes 8 × 3 = 24 characters.
QString commandText(const QByteArray &spacedHex)
{
    return QString::fromLatin1(spacedHex) + u' ';
}

} // namespace

// Each test builds a window of its own, so no row depends on the one before. A test fills boxes,
// clicks, reads what the fake control recorded as sent, then hands bytes back with reply() or
// deliver() and looks at the boxes, the lamp and the counters. Tests that start the loop with a
// short interval must stop it or wait for its ticks, because the timer goes on while events are
// processed.
class TestMeasurement : public QObject
{
    Q_OBJECT

private slots:
    // ---- the request ------------------------------------------------------------------------

    void request_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("replyLen");

        // The expected frame doubles as the row's name, so a failure shows the bytes at once. The
        // name repeats where two different texts lead to the same frame.
        const auto row = [](const char *bytes, const char *station, const char *function, const char *start,
                            const char *count, int replyLen) {
            QTest::newRow(bytes) << QString::fromUtf8(station) << QString::fromUtf8(function)
                                 << QString::fromUtf8(start) << QString::fromUtf8(count) << QByteArray(bytes)
                                 << replyLen;
        };
        row("01 03 00 00 00 01 84 0A", "1", "3", "0", "1", 7);
        // The function is rounded, with a half going to the even neighbour: 3.5 gives 04, and 2.5
        // in the next row gives 02, not 03.
        row("01 04 00 00 00 01 31 CA", "1", "3.5", "0", "1", 7);
        row("01 02 00 00 00 01 B9 CA", "1", "2.5", "0", "1", 7);
        // The station loses its fraction instead of being rounded: 3.7 gives 03.
        row("03 03 00 00 00 01 85 E8", "3.7", "3", "0", "1", 7);
        // A station that does not fit a byte becomes 00. It does not wrap round, as the next row
        // shows: -1 would then give FF.
        row("00 03 00 00 00 01 85 DB", "256", "3", "0", "1", 7);
        row("00 03 00 00 00 01 85 DB", "-1", "3", "0", "1", 7);
        // The start box follows the same rule: 300 is sent as 00, not as 2C, its low byte. The row
        // after it drops the fraction of 1.9.
        row("01 03 00 00 00 01 84 0A", "1", "3", "300", "1", 7);
        row("01 03 00 01 00 01 D5 CA", "1", "3", "1.9", "1", 7);
        row("01 03 00 00 00 18 45 C0", "1", "3", "0", "24", 53);
        // The fraction goes before the range is checked, so 24.9 counts as 24 and passes. The
        // reply length is 5 + 2 × 24 = 53.
        row("01 03 00 00 00 18 45 C0", "1", "3", "0", "24.9", 53);
        row("01 03 00 00 00 02 C4 0B", "1", "3", "0", "2", 9);
        // Blanks around a number are accepted. The row after this shows that an exponent is as
        // well: 3e0 is 3, with 5 + 2 × 3 = 11 bytes to come.
        row("02 03 00 00 00 01 84 39", " 2 ", "3", "0", "1", 7);
        row("01 03 00 00 00 03 05 CB", "1", "3", "0", "3e0", 11);
    }

    void request()
    {
        QFETCH(QString, station);
        QFETCH(QString, function);
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QByteArray, frame);
        QFETCH(int, replyLen);

        WindowFixture f;
        setModbusBoxes(f, station, function, start, count);
        // Text left over from an earlier exchange, so that the last check can see the query empty
        // the box.
        f.ui().txtState->setPlainText(QStringLiteral(" 01 02"));
        f.click(f.ui().comDoOnce);

        QCOMPARE(f.prompter.texts(), QStringList());
        QCOMPARE(f.comm.sent.size(), 1);
        QCOMPARE(f.lastSent(), frame);
        QCOMPARE(f.ui().txtCommand->text(), commandText(frame));
        QCOMPARE(f.ui().txtCommand->text().size(), 24);
        QCOMPARE(f.state().CmdText, f.ui().txtCommand->text());
        QCOMPARE(f.state().CmdKind, std::int16_t(1));
        // The expected length is kept twice: ReplyLen tells the decoder how much to take,
        // RThreshold tells the control how many bytes to collect before it reports them. A query
        // sets both to the same number.
        QCOMPARE(int(f.state().ReplyLen), replyLen);
        QCOMPARE(f.comm.RThreshold(), replyLen);
        // Yellow stands while the reply is outstanding; a decoded reply turns the lamp green, as
        // queryFlushesEarlierBytes() shows.
        QCOMPARE(f.topLamp(), StatusLamps::Yellow);
        QCOMPARE(f.ui().txtState->toPlainText(), QString());
    }

    // Bytes left in the buffer by an earlier exchange do not join the new reply.
    void queryFlushesEarlierBytes()
    {
        WindowFixture f;
        // Three bytes are too few to be reported, so they wait in the buffer. If the query left
        // them there, they would stand before the reply and the register would be read from 01 03,
        // giving 259 instead of 500.
        f.reply("01 03 02");
        f.click(f.ui().comDoOnce);
        f.reply("01 03 02 01 F4 B8 53");
        QCOMPARE(f.ui().txtState->toPlainText(), QStringLiteral(" 01 03 02 01 F4 B8 53"));
        QCOMPARE(f.ui().txtValue_0->text(), QStringLiteral("500"));
        QCOMPARE(f.topLamp(), StatusLamps::Green);
    }

    // ---- refusals ---------------------------------------------------------------------------

    void refusal_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");

        // Rows with two bad boxes fix the order of the checks: station, function, count as a
        // number, start, and last the range of the count. Only the first fault found is told.
        QTest::newRow("station letters") << "a" << "3" << "0" << "1" << kBadStation;
        QTest::newRow("station and function letters") << "a" << "b" << "0" << "1" << kBadStation;
        QTest::newRow("station letters, count 25") << "a" << "3" << "0" << "25" << kBadStation;
        QTest::newRow("function letters") << "1" << "b" << "0" << "1" << kBadFunction;
        QTest::newRow("function and count letters") << "1" << "b" << "0" << "c" << kBadFunction;
        QTest::newRow("count letters") << "1" << "3" << "0" << "c" << kBadDataLength;
        QTest::newRow("count empty") << "1" << "3" << "0" << "" << kBadDataLength;
        // Together with the row "start letters, count 25" this shows that the count is looked at
        // twice: its form before the start box, its range after it.
        QTest::newRow("count and start letters") << "1" << "3" << "d" << "c" << kBadDataLength;
        QTest::newRow("start letters") << "1" << "3" << "d" << "1" << kBadStart;
        QTest::newRow("start letters, count 25") << "1" << "3" << "d" << "25" << kBadStart;
        QTest::newRow("count 25") << "1" << "3" << "0" << "25" << kDataLengthRange;
        QTest::newRow("count 0") << "1" << "3" << "0" << "0" << kDataLengthRange;
        QTest::newRow("count -1") << "1" << "3" << "0" << "-1" << kDataLengthRange;
        // 0.9 loses its fraction, becomes 0 and so falls below the range. It is still a number,
        // hence the range message and not the format one.
        QTest::newRow("count 0.9") << "1" << "3" << "0" << "0.9" << kDataLengthRange;
        QTest::newRow("count 1e9") << "1" << "3" << "0" << "1e9" << kDataLengthRange;
    }

    void refusal()
    {
        QFETCH(QString, station);
        QFETCH(QString, function);
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QString, message);

        WindowFixture f;
        // Something to keep: a one-register exchange leaves box 0 black, 1 and 2 red.
        f.click(f.ui().comDoOnce);
        f.reply("01 03 02 01 F4 B8 53");
        // All that a refusal must leave alone is noted here, after a complete exchange, when every
        // item has a value that an accidental reset would change.
        const QString state = f.ui().txtState->toPlainText();
        const QString command = f.ui().txtCommand->text();
        const std::vector<QRgb> colours = valueColours(f);
        const QStringList values = valueTexts(f);
        const auto lamp = f.topLamp();
        // Hidden on purpose: even a refused query has to bring the picture back.
        f.ui().PictureShow->setVisible(false);

        setModbusBoxes(f, station, function, start, count);
        f.click(f.ui().comDoOnce);

        QCOMPARE(f.prompter.texts(), QStringList{message});
        QCOMPARE(f.prompter.boxes.first().title, QString());
        QCOMPARE(f.prompter.boxes.first().icon, Prompter::Icon::None);
        // isHidden() tells only whether the widget itself was hidden, so the check holds even if
        // the window is not on the screen.
        QVERIFY(!f.ui().PictureShow->isHidden());
        // The one frame is that of the first exchange; the refused query added none.
        QCOMPARE(f.comm.sent.size(), 1);
        QCOMPARE(f.ui().txtState->toPlainText(), state);
        QCOMPARE(f.ui().txtCommand->text(), command);
        // The query clears the frame text it keeps before it checks anything; the box shows on.
        QCOMPARE(f.state().CmdText, QString());
        QCOMPARE(valueColours(f), colours);
        QCOMPARE(valueTexts(f), values);
        QCOMPARE(f.topLamp(), lamp);
        // Still the values of the one-register query. Had the refusal touched them, a late reply
        // to that query would be cut at the wrong length.
        QCOMPARE(f.state().ReplyLen, std::int16_t(7));
        QCOMPARE(f.comm.RThreshold(), 7);
        QCOMPARE(f.state().CmdKind, std::int16_t(1));
    }

    // Every box, every kind of text that is not a plain number: a message, or the request the
    // number reader's rules make of it; never a crash, a hang or a request nobody asked for.
    void badText_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("frame");

        // Each of these must be refused in each of the five boxes. 1e400 and the million nines are
        // written as numbers but are too large for a double, and the comma in 1,5 is not taken for
        // a decimal point.
        const QList<QPair<const char *, QString>> texts = {
            {"empty", QString()},
            {"blanks", QStringLiteral("   ")},
            {"letters", QStringLiteral("abc")},
            {"nan", QStringLiteral("nan")},
            {"inf", QStringLiteral("inf")},
            {"1e400", QStringLiteral("1e400")},
            {"0x10", QStringLiteral("0x10")},
            {"1,5", QStringLiteral("1,5")},
            {"full-width digits", QStringLiteral("１２")},
            {"number then text", QStringLiteral("1 2")},
            {"a megabyte of digits", QString(1 << 20, u'9')},
        };
        // Indexed by the Box values, so the entries stand in that order. The second member is the
        // message for text that is no number.
        const QList<QPair<const char *, QString>> boxes = {
            {"txtStationID", kBadStation},
            {"txtFunID", kBadFunction},
            {"txtStartID", kBadStart},
            {"txtDataLength", kBadDataLength},
            {"txtTimerSet", kIntervalNotNumber},
        };
        // Eleven texts in five boxes give 55 rows. The empty frame at the end of each means that
        // nothing may be sent.
        for (int which = Station; which <= Interval; ++which) {
            for (const auto &[name, text] : texts)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(boxes[which].first), QLatin1String(name))))
                    << which << text << boxes[which].second << QByteArray();
        }
        // -0 is a number: zero.
        QTest::newRow("txtStationID -0: 00 03 00 00 00 01 85 DB")
            << int(Station) << "-0" << QString() << QByteArray("00 03 00 00 00 01 85 DB");
        // Zero passes as a function code too: only the count and the interval have a range check
        // that can refuse it.
        QTest::newRow("txtFunID -0: 01 00 00 00 00 01 C0 0A")
            << int(Function) << "-0" << QString() << QByteArray("01 00 00 00 00 01 C0 0A");
        QTest::newRow("txtStartID -0: 01 03 00 00 00 01 84 0A") << int(Start) << "-0" << QString() << kDefaultRequest;
        // -0 reads as a number, so the count and the interval get past the format check and are
        // stopped by the range, with the other message.
        QTest::newRow("txtDataLength -0") << int(Count) << "-0" << kDataLengthRange << QByteArray();
        QTest::newRow("txtTimerSet -0") << int(Interval) << "-0" << kIntervalRange << QByteArray();
    }

    void badText()
    {
        QFETCH(int, which);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QByteArray, frame);

        WindowFixture f;
        box(f, which)->setText(text);
        // The timer box is read when the loop starts, the other four when a query is made, so each
        // text is tried with the button that reads its box.
        f.click(which == Interval ? f.ui().cmdOneM : f.ui().comDoOnce);

        QCOMPARE(f.prompter.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // For the refused rows both sides are empty, which also proves that nothing was sent.
        QCOMPARE(f.lastSent(), frame);
        // None of the rows may leave the loop running, not even those that press its start button.
        QVERIFY(!f.window->Timer2().isActive());
    }

    // ---- the port found closed --------------------------------------------------------------

    void closedPort_data()
    {
        QTest::addColumn<bool>("portEntry");
        QTest::newRow("port closed after a 2-register query") << true;
        QTest::newRow("no port entry at start-up") << false;
    }

    void closedPort()
    {
        QFETCH(bool, portEntry);

        // The entry makes the window start with PortReady set; an empty one leaves it clear, which
        // the check further down confirms.
        WindowFixture f(portEntry ? QByteArrayLiteral("4,9600\r\n") : QByteArray());
        if (portEntry) {
            // The first query asks for 2 registers and the later one for 1, so the lengths differ:
            // 9 bytes against 7. If the refused query set the length before testing the port, the
            // change would show.
            f.ui().txtDataLength->setText(QStringLiteral("2"));
            f.click(f.ui().comDoOnce);
            QCOMPARE(f.comm.sent.size(), 1);
            // Closes the port behind the window's back: PortReady is still set, and only the query
            // itself can find out.
            f.comm.setPortOpen(false);
            f.ui().txtDataLength->setText(QStringLiteral("1"));
        }
        QCOMPARE(f.state().PortReady, portEntry);
        const qsizetype sent = f.comm.sent.size();
        const QString command = f.ui().txtCommand->text();
        const auto kind = f.state().CmdKind;
        const auto replyLen = f.state().ReplyLen;
        const int threshold = f.comm.RThreshold();
        const auto lampBefore = f.topLamp();
        const QRgb colour3 = textRgb(f.ui().txtValue_3);
        f.ui().txtState->setPlainText(QStringLiteral(" 01"));

        // Checks inside the callback prove nothing if no box comes up, so the flag records that it
        // ran.
        bool seen = false;
        // Runs while the message box is up, which makes it the only place to see the state
        // half-way. A failed check in here leaves only the callback, and the test goes on after
        // it.
        f.prompter.onShow = [&] {
            seen = true;
            // The operator reads the box before the red lamp comes up; the boxes are already red
            // and the receive box already empty.
            QCOMPARE(f.topLamp(), lampBefore);
            QCOMPARE(f.state().PortReady, portEntry);
            QCOMPARE(f.ui().txtState->toPlainText(), QString());
            QCOMPARE(textRgb(f.ui().txtValue_0), kRed);
        };
        f.click(f.ui().comDoOnce);

        QVERIFY(seen);
        QCOMPARE(f.prompter.texts(), QStringList{kPortNotOpen});
        QCOMPARE(f.prompter.boxes.first().title, QString());
        QCOMPARE(f.prompter.boxes.first().icon, Prompter::Icon::None);
        QCOMPARE(f.topLamp(), StatusLamps::Red);
        // Cleared only after the box was closed, as the callback saw it still unchanged. From now
        // on the ticks of a running loop send nothing.
        QCOMPARE(f.state().PortReady, false);
        QCOMPARE(f.comm.sent.size(), sent);
        QCOMPARE(f.ui().txtCommand->text(), command);
        QCOMPARE(f.state().CmdKind, kind);
        QCOMPARE(f.state().ReplyLen, replyLen);
        QCOMPARE(f.comm.RThreshold(), threshold);
        // Only slots 0 to 2 are painted red by a query; the fourth box keeps the colour it had.
        for (int slot = 0; slot < 3; ++slot)
            QCOMPARE(textRgb(valueBoxes(f)[slot]), kRed);
        QCOMPARE(textRgb(f.ui().txtValue_3), colour3);
    }

    // ---- colours ----------------------------------------------------------------------------

    void colours()
    {
        WindowFixture f;
        // A colour that the program does not use in this test, so that any painting of the fourth
        // box shows.
        paint(f.ui().txtValue_3, kBlue);

        f.click(f.ui().comDoOnce);
        QCOMPARE(valueColours(f), (std::vector<QRgb>{kRed, kRed, kRed, kBlue}));
        f.reply("01 03 02 01 F4 B8 53");
        // One register came, so one box turns black. The other two stay red: they were not read in
        // this exchange.
        QCOMPARE(valueColours(f), (std::vector<QRgb>{kBlack, kRed, kRed, kBlue}));

        setModbusBoxes(f, QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("2"));
        f.click(f.ui().comDoOnce);
        QCOMPARE(f.lastSent(), QByteArray("01 03 00 02 00 02 65 CB"));
        // Red again in slot 0, which the reply before had turned black: every query reddens the
        // first three boxes whatever it asks for.
        QCOMPARE(valueColours(f), (std::vector<QRgb>{kRed, kRed, kRed, kBlue}));
        f.reply("01 03 04 00 64 00 96 3B 82");
        // The two registers belong to slots 2 and 3. The fourth box turns black although no query
        // reddens it, while slots 0 and 1 keep their red.
        QCOMPARE(valueColours(f), (std::vector<QRgb>{kRed, kRed, kBlack, kBlack}));
    }

    // The lux box paints once per exchange when the reply comes in time: in black, with the
    // reading; its red is painted only for a reply that keeps it waiting.
    void luxBoxPaints()
    {
        WindowFixture f;
        // A widget that is not on the screen gets no paint events, so the window must be shown and
        // exposed before anything is counted.
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // Handles what a click or a reply has queued, without waiting for timers still to come.
        // That makes the counts below tell an immediate paint from a delayed one.
        const auto flush = [] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        };
        flush();
        const PaintLog paints(f.ui().txtValue_0);
        // Looks for one pixel of exactly the red used, in what the box really shows. The palette
        // would not do: it is red right after the query, before anything is painted.
        const auto showsRed = [&f] {
            const QImage shown = shownPixels(f.ui().txtValue_0, f.ui().txtValue_0->rect());
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixel(x, y) == kRed)
                        return true;
            return false;
        };

        const auto query = [&] {
            f.click(f.ui().comDoOnce);
            flush();
        };
        const auto answer = [&] {
            f.reply("01 03 02 01 F4 B8 53");
            flush();
        };

        query();
        // The palette has changed, yet no paint has happened. The red is held back so that a
        // prompt reply does not make the box flicker.
        QCOMPARE(paints.rects.size(), 0);
        answer();
        // New text and new colour arrive together, in a single paint.
        QCOMPARE(paints.rects.size(), 1);

        query();
        QCOMPARE(paints.rects.size(), 1);
        // Now no reply comes, so the wait lets the held-back red appear as the second paint.
        QTRY_COMPARE(paints.rects.size(), 2);
        QVERIFY(showsRed());
        // A second query while the first is still unanswered changes nothing in the box.
        query();
        QCOMPARE(paints.rects.size(), 2);
        // The late reply brings the third paint, and it removes the red again.
        answer();
        QCOMPARE(paints.rects.size(), 3);
        QVERIFY(!showsRed());
    }

    // ---- the decoder ------------------------------------------------------------------------

    // Two registers, both v: slot 0 shows the whole number, slot 1 the hundredths.
    void display_data()
    {
        QTest::addColumn<int>("v");
        QTest::addColumn<QString>("slot0");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("counted");

        // The row's name is the register as it stands in the reply, for example 4E 21 for 20001.
        const auto row = [](int v, const char *slot0, const char *other, bool counted = false) {
            QTest::newRow(registerBytes(v).toHex(' ').toUpper().constData())
                << v << QString::fromLatin1(slot0) << QString::fromLatin1(other) << counted;
        };
        // FF FF is a special value in slot 1: it shows as 0 and adds one to the event counter.
        // Slot 0 shows the same register as plain 65535 and counts nothing extra.
        row(65535, "65535", "0", true);
        // Above 20000 a register is negative: (20001 - 65536) / 100 = -455.35. The limit is not
        // 32768, as with an ordinary signed number; 20000 itself is still 200.
        row(20001, "20001", "-455.35");
        row(65534, "65534", "-0.02");
        // Negative values keep both decimals, as in -1.00 and -100.00. Positive ones drop trailing
        // zeros: 10 gives 0.1, 150 gives 1.5 and 20000 gives 200.
        row(65436, "65436", "-1.00");
        row(55536, "55536", "-100.00");
        row(32768, "32768", "-327.68");
        row(20100, "20100", "-454.36");
        row(5, "5", "0.05");
        row(1, "1", "0.01");
        row(10, "10", "0.1");
        row(101, "101", "1.01");
        row(150, "150", "1.5");
        row(19999, "19999", "199.99");
        row(20000, "20000", "200");
        row(0, "0", "0");
    }

    void display()
    {
        QFETCH(int, v);
        QFETCH(QString, slot0);
        QFETCH(QString, other);
        QFETCH(bool, counted);

        WindowFixture f;
        // Two registers, so that one reply of 9 bytes tries the same value in slot 0 and in slot
        // 1.
        f.ui().txtDataLength->setText(QStringLiteral("2"));
        f.click(f.ui().comDoOnce);
        const std::int32_t before = f.state().EventCount;
        f.comm.deliver(readReply(registerBytes(v) + registerBytes(v)));

        QCOMPARE(f.ui().txtValue_0->text(), slot0);
        QCOMPARE(f.ui().txtValue_1->text(), other);
        // One for the reply itself, and one more if slot 1 met 65535. For that value the total is
        // before + 2, not + 3, which shows that slot 0 does not count it.
        QCOMPARE(f.state().EventCount, before + 1 + (counted ? 1 : 0));
        QCOMPARE(f.ui().lblErrCounter->text(), QString::number(f.state().EventCount));
        QCOMPARE(textRgb(f.ui().txtValue_0), kBlack);
        QCOMPARE(textRgb(f.ui().txtValue_1), kBlack);
    }

    void workedExamples_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("decoderCounts");

        QTest::newRow("01 03 02 01 F4 B8 53") << "1" << kDefaultRequest << QByteArray("01 03 02 01 F4 B8 53")
                                              << QStringList{"500", kKeep, kKeep, kKeep} << 0;
        // Three registers: 03 E8 is 1000, shown whole; FF 9C is 65436, so (65436 - 65536) / 100 =
        // -1.00; 09 29 is 2345, so 23.45.
        QTest::newRow("01 03 06 03 E8 FF 9C 09 29 76 E5")
            << "3" << QByteArray("01 03 00 00 00 03 05 CB") << QByteArray("01 03 06 03 E8 FF 9C 09 29 76 E5")
            << QStringList{"1000", "-1.00", "23.45", kKeep} << 0;
        // FF FF in slot 1 shows as 0 and is counted once. 4E 20 is 20000, the largest value still
        // taken as positive, so it shows as 200.
        QTest::newRow("01 03 06 00 64 FF FF 4E 20 64 E1")
            << "3" << QByteArray("01 03 00 00 00 03 05 CB") << QByteArray("01 03 06 00 64 FF FF 4E 20 64 E1")
            << QStringList{"100", "0", "200", kKeep} << 1;
        // The same FF FF alone in slot 0: it is shown as it is, and the decoder adds nothing to
        // the count.
        QTest::newRow("01 03 02 FF FF B9 F4") << "1" << kDefaultRequest << QByteArray("01 03 02 FF FF B9 F4")
                                              << QStringList{"65535", kKeep, kKeep, kKeep} << 0;
    }

    void workedExamples()
    {
        QFETCH(QString, count);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, shown);
        QFETCH(int, decoderCounts);

        WindowFixture f;
        f.ui().txtDataLength->setText(count);
        f.click(f.ui().comDoOnce);
        QCOMPARE(f.lastSent(), request);
        markValues(f);
        const std::int32_t before = f.state().EventCount;
        f.reply(reply.constData());

        QCOMPARE(valueTexts(f), shown);
        QCOMPARE(f.state().EventCount, before + 1 + decoderCounts);
        QCOMPARE(f.ui().lblErrCounter->text(), QString::number(f.state().EventCount));
        // The receive box puts a blank before each byte, where the command box has it after each.
        QCOMPARE(f.ui().txtState->toPlainText(), u' ' + QString::fromLatin1(reply));
        QCOMPARE(f.topLamp(), StatusLamps::Green);
    }

    // Which value box the first register goes to, from the start box as it reads when the reply
    // is decoded.
    void firstSlot_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("startAtReply");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("shown");

        const QByteArray one = "01 03 02 01 F4 B8 53";
        const QByteArray two = "01 03 04 00 64 00 96 3B 82";
        QTest::newRow("start 0: 01 03 00 00 00 01 84 0A")
            << "0" << QString() << "1" << kDefaultRequest << one << QStringList{"500", kKeep, kKeep, kKeep};
        // Start 1 goes out in the request, but its register still lands in slot 0, not in slot 1.
        // Start 2 in the next row does go to slot 2.
        QTest::newRow("start 1: 01 03 00 01 00 01 D5 CA") << "1" << QString() << "1" << QByteArray("01 03 00 01 00 01 D5 CA")
                                                           << one << QStringList{"500", kKeep, kKeep, kKeep};
        // Outside slot 0 the same registers read as hundredths: 00 64 is 100, so 1, and 00 96 is
        // 150, so 1.5.
        QTest::newRow("start 2: 01 03 00 02 00 02 65 CB") << "2" << QString() << "2" << QByteArray("01 03 00 02 00 02 65 CB")
                                                           << two << QStringList{kKeep, kKeep, "1", "1.5"};
        // The reply to start 12 falls on no box, so none changes. Start 13 in the row after it is
        // back at slot 0.
        QTest::newRow("start 12: 01 03 00 0C 00 01 44 09") << "12" << QString() << "1" << QByteArray("01 03 00 0C 00 01 44 09")
                                                            << one << QStringList{kKeep, kKeep, kKeep, kKeep};
        QTest::newRow("start 13: 01 03 00 0D 00 01 15 C9") << "13" << QString() << "1" << QByteArray("01 03 00 0D 00 01 15 C9")
                                                            << one << QStringList{"500", kKeep, kKeep, kKeep};
        QTest::newRow("start 300: 01 03 00 00 00 01 84 0A") << "300" << QString() << "1" << kDefaultRequest << one
                                                             << QStringList{"500", kKeep, kKeep, kKeep};
        // The request carries 00, but the decoder reads the box again and finds -1. That places
        // both registers before slot 0, where there is no box to write.
        QTest::newRow("start -1: 01 03 00 00 00 02 C4 0B") << "-1" << QString() << "2" << QByteArray("01 03 00 00 00 02 C4 0B")
                                                            << two << QStringList{kKeep, kKeep, kKeep, kKeep};
        // The box is changed between query and reply. Letters count as start 0, so the registers
        // go to slots 0 and 1 although the request asked for start 2.
        QTest::newRow("start 2 then letters: 01 03 00 02 00 02 65 CB")
            << "2" << "abc" << "2" << QByteArray("01 03 00 02 00 02 65 CB") << two
            << QStringList{"100", "1.5", kKeep, kKeep};
        // The reverse case: the request asked for start 0, but the box says 2 by the time the
        // reply comes, and the box decides.
        QTest::newRow("start 0 then 2: 01 03 00 00 00 02 C4 0B")
            << "0" << "2" << "2" << QByteArray("01 03 00 00 00 02 C4 0B") << two
            << QStringList{kKeep, kKeep, "1", "1.5"};
    }

    void firstSlot()
    {
        QFETCH(QString, start);
        QFETCH(QString, startAtReply);
        QFETCH(QString, count);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, shown);

        WindowFixture f;
        paint(f.ui().txtValue_3, kBlue);
        f.ui().txtStartID->setText(start);
        f.ui().txtDataLength->setText(count);
        f.click(f.ui().comDoOnce);
        QCOMPARE(f.lastSent(), request);
        markValues(f);
        const std::vector<QRgb> colours = valueColours(f);
        // A null string means that the start box is left alone; the rows that change it give a
        // text.
        if (!startAtReply.isNull())
            f.ui().txtStartID->setText(startAtReply);
        f.reply(reply.constData());

        QCOMPARE(valueTexts(f), shown);
        // The colour goes with the text: a box that was written turns black, one that was passed
        // over keeps what it had after the query, the blue one included.
        for (int slot = 0; slot < 4; ++slot)
            QCOMPARE(textRgb(valueBoxes(f)[slot]), shown[slot] == kKeep ? colours[slot] : kBlack);
    }

    void longerAndRepeatedReplies()
    {
        WindowFixture f;
        f.click(f.ui().comDoOnce);
        markValues(f);

        // Eleven bytes under ReplyLen 7: one register taken, the rest ignored.
        f.reply("01 03 06 03 E8 FF 9C 09 29 76 E5");
        QCOMPARE(valueTexts(f), (QStringList{"1000", kKeep, kKeep, kKeep}));
        QCOMPARE(f.ui().txtState->toPlainText(), QStringLiteral(" 01 03 06 03 E8 FF 9C 09 29 76 E5"));

        // The receiver stays armed: a second reply nobody asked for, even one in pieces, is
        // decoded alike.
        const std::int32_t before = f.state().EventCount;
        // Three bytes stay below the threshold of 7, so nothing is decoded or counted. The four
        // that follow complete the reply: 00 64 is 100.
        f.reply("01 03 02");
        QCOMPARE(f.state().EventCount, before);
        f.reply("00 64 B9 AF");
        QCOMPARE(valueTexts(f), (QStringList{"100", kKeep, kKeep, kKeep}));
        QCOMPARE(f.state().EventCount, before + 1);
        QCOMPARE(f.comm.sent.size(), 1);
        // Each report empties the buffer. A byte left behind would shift every later reply.
        QCOMPARE(f.comm.InBufferCount(), 0);
    }

    // A port selection while a query awaits its reply arms the receiver for every byte: each byte
    // is decoded as a measurement on its own, and the decoder never reaches past it.
    void bytesOneByOneAfterPortSelection()
    {
        WindowFixture f;
        // A count of 3 leaves ReplyLen at 11, far more than the single bytes that are going to
        // arrive.
        f.ui().txtDataLength->setText(QStringLiteral("3"));
        f.click(f.ui().comDoOnce);
        markValues(f);
        QComboBox *ports = f.ui().Combo1;
        // Picking the entry already chosen still counts as a selection, so the signal is sent by
        // hand with the current index.
        emit ports->activated(ports->currentIndex());
        QCOMPARE(f.comm.RThreshold(), 1);
        QCOMPARE(f.state().CmdKind, std::int16_t(1));

        const std::int32_t events = f.state().EventCount;
        // The registers are all FF so that a decoder reading past its one byte would be likely to
        // show a value or to count a 65535.
        const QByteArray reply = QByteArray::fromHex("01 03 06 FF FF FF FF FF FF 76 E5");
        for (const char byte : reply)
            f.comm.deliver(QByteArray(1, byte));
        // Eleven bytes make eleven events, one each and no more.
        QCOMPARE(f.state().EventCount, events + reply.size());
        QCOMPARE(valueTexts(f), (QStringList{kKeep, kKeep, kKeep, kKeep}));
        // Each report replaces the text in the receive box, so only the last byte is left.
        QCOMPARE(f.ui().txtState->toPlainText(), QStringLiteral(" E5"));
    }

    // ---- the polling loop -------------------------------------------------------------------

    void interval_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("interval"); // 0: refused
        QTest::addColumn<QString>("message");

        // Refused although it would round to 50: the fraction does not help a value over the lower
        // limit.
        QTest::newRow("49.9") << "49.9" << 0 << kIntervalRange;
        QTest::newRow("49") << "49" << 0 << kIntervalRange;
        QTest::newRow("50") << "50" << 50 << QString();
        // An accepted interval is rounded, with a half going to the even neighbour: 50.5 gives 50,
        // and 51.5 in the next row gives 52.
        QTest::newRow("50.5") << "50.5" << 50 << QString();
        QTest::newRow("51.5") << "51.5" << 52 << QString();
        QTest::newRow("1000") << "1000" << 1000 << QString();
        QTest::newRow("1e3") << "1e3" << 1000 << QString();
        QTest::newRow("60000") << "60000" << 60000 << QString();
        // The fraction does not push a value over the upper limit either. 60000.6 passes and is
        // then rounded, so the timer runs at 60001, a figure that is refused when typed in.
        QTest::newRow("60000.6") << "60000.6" << 60001 << QString();
        QTest::newRow("60001") << "60001" << 0 << kIntervalRange;
        QTest::newRow("-100") << "-100" << 0 << kIntervalRange;
        QTest::newRow("1e12") << "1e12" << 0 << kIntervalRange;
        QTest::newRow("letters") << "abc" << 0 << kIntervalNotNumber;
        QTest::newRow("empty") << "" << 0 << kIntervalNotNumber;
    }

    void interval()
    {
        QFETCH(QString, text);
        QFETCH(int, interval);
        QFETCH(QString, message);

        WindowFixture f;
        f.ui().PictureShow->setVisible(false);
        f.ui().txtTimerSet->setText(text);
        f.click(f.ui().cmdOneM);

        QCOMPARE(f.prompter.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        for (const RecordingPrompter::Box &shown : f.prompter.boxes) {
            QCOMPARE(shown.title, QString());
            QCOMPARE(shown.icon, Prompter::Icon::None);
        }
        QTimer &timer = f.window->Timer2();
        QCOMPARE(timer.isActive(), interval != 0);
        if (interval != 0)
            QCOMPARE(timer.interval(), interval);
        QVERIFY(!f.ui().PictureShow->isHidden());
        // Both counters begin at 1, not at 0, and they are reset before the text is checked: the
        // refused rows expect the same values.
        QCOMPARE(f.ui().lblCounter->text(), QStringLiteral("1"));
        QCOMPARE(f.ui().lblErrCounter->text(), QStringLiteral("1"));
        QCOMPARE(f.state().EventCount, 1);
        // The start itself sends nothing.
        QCOMPARE(f.comm.sent.size(), 0);
        f.click(f.ui().cmdStopOnce);
    }

    // A refused start resets both counters and leaves the loop as it was.
    void refusedStart()
    {
        WindowFixture f;
        // The longest interval allowed, so that no tick of the loop itself falls into the test and
        // changes the counter.
        f.ui().txtTimerSet->setText(QStringLiteral("60000"));
        f.click(f.ui().cmdOneM);
        // Eleven bytes are reported as one event, which takes EventCount from 1 to 2. With the
        // label set to 7 as well, a reset can be seen on both.
        f.reply("01 02 03 04 05 06 07 08 09 0A 0B");
        f.ui().lblCounter->setText(QStringLiteral("7"));
        QCOMPARE(f.state().EventCount, 2);

        f.ui().txtTimerSet->setText(QStringLiteral("abc"));
        f.click(f.ui().cmdOneM);
        QCOMPARE(f.ui().lblCounter->text(), QStringLiteral("1"));
        QCOMPARE(f.ui().lblErrCounter->text(), QStringLiteral("1"));
        QCOMPARE(f.state().EventCount, 1);
        // The bad text is refused without stopping the timer, and the old interval stays.
        QVERIFY(f.window->Timer2().isActive());
        QCOMPARE(f.window->Timer2().interval(), 60000);

        f.click(f.ui().cmdStopOnce);
        // The same refusal with the loop stopped: it stays stopped. 20 is a number, so this time
        // the range message comes.
        f.ui().txtTimerSet->setText(QStringLiteral("20"));
        f.click(f.ui().cmdOneM);
        QVERIFY(!f.window->Timer2().isActive());
        QCOMPARE(f.prompter.texts(), (QStringList{kIntervalNotNumber, kIntervalRange}));

        // A start while running takes the new interval.
        f.ui().txtTimerSet->setText(QStringLiteral("60000"));
        f.click(f.ui().cmdOneM);
        f.ui().txtTimerSet->setText(QStringLiteral("30000"));
        f.click(f.ui().cmdOneM);
        QVERIFY(f.window->Timer2().isActive());
        QCOMPARE(f.window->Timer2().interval(), 30000);
        f.click(f.ui().cmdStopOnce);
    }

    void counter_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("portReady");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QByteArray>("frame");

        // A label above 65535 is first set to 0, then raised by one for the query, so it reads 1.
        QTest::newRow("65536, ready: 01 03 00 00 00 01 84 0A") << "65536" << true << "1" << kDefaultRequest;
        QTest::newRow("100000, ready: 01 03 00 00 00 01 84 0A") << "100000" << true << "1" << kDefaultRequest;
        // 65535 is not yet above the limit, so it is simply raised to 65536. The next tick would
        // start again from 0.
        QTest::newRow("65535, ready: 01 03 00 00 00 01 84 0A") << "65535" << true << "65536" << kDefaultRequest;
        QTest::newRow("1, ready: 01 03 00 00 00 01 84 0A") << "1" << true << "2" << kDefaultRequest;
        // The reset does not depend on the port, but the count and the query do. The label
        // therefore ends at 0 here, and a 7 stays 7 in the next row.
        QTest::newRow("65536, not ready") << "65536" << false << "0" << QByteArray();
        QTest::newRow("7, not ready") << "7" << false << "7" << QByteArray();
    }

    void counter()
    {
        QFETCH(QString, counter);
        QFETCH(bool, portReady);
        QFETCH(QString, after);
        QFETCH(QByteArray, frame);

        WindowFixture f;
        // A long interval: the ticks here are the test's own.
        f.ui().txtTimerSet->setText(QStringLiteral("60000"));
        f.click(f.ui().cmdOneM);
        f.ui().lblCounter->setText(counter);
        // Set directly, because only the tick's own test of this flag matters here. The fake port
        // stays open in both cases.
        f.state().PortReady = portReady;
        tick(f);

        QCOMPARE(f.ui().lblCounter->text(), after);
        QCOMPARE(f.lastSent(), frame);
        QCOMPARE(f.prompter.texts(), QStringList());
    }

    // The tick repairs a count box that holds no number, and only such a box.
    void countRepair_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("repaired");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("message");

        QTest::newRow("letters: 01 03 00 00 00 01 84 0A") << "abc" << "1" << kDefaultRequest << QString();
        QTest::newRow("empty: 01 03 00 00 00 01 84 0A") << "" << "1" << kDefaultRequest << QString();
        QTest::newRow("1e400: 01 03 00 00 00 01 84 0A") << "1e400" << "1" << kDefaultRequest << QString();
        // 25 is a number, only too large. The tick leaves it in the box, and the query it makes
        // refuses it with the range message.
        QTest::newRow("25") << "25" << "25" << QByteArray() << kDataLengthRange;
        QTest::newRow("3: 01 03 00 00 00 03 05 CB") << "3" << "3" << QByteArray("01 03 00 00 00 03 05 CB") << QString();
    }

    void countRepair()
    {
        QFETCH(QString, count);
        QFETCH(QString, repaired);
        QFETCH(QByteArray, frame);
        QFETCH(QString, message);

        WindowFixture f;
        f.ui().txtDataLength->setText(count);
        // The loop was not started: a tick does its whole work on its own, including the repair.
        tick(f);
        QCOMPARE(f.ui().txtDataLength->text(), repaired);
        QCOMPARE(f.lastSent(), frame);
        QCOMPARE(f.prompter.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // With no port entry found at start-up the loop runs but sends nothing, until the operator
    // picks a port.
    void loopWithoutPort()
    {
        WindowFixture f{QByteArray()};
        QVERIFY(!f.state().PortReady);
        QSignalSpy ticks(&f.window->Timer2(), &QTimer::timeout);
        f.ui().txtTimerSet->setText(QStringLiteral("50"));
        f.click(f.ui().cmdOneM);
        // Waiting for four ticks proves that the timer really runs; the checks after it show that
        // those ticks neither counted nor sent nor opened a box.
        QTRY_VERIFY(ticks.count() >= 4);
        QCOMPARE(f.ui().lblCounter->text(), QStringLiteral("1"));
        QCOMPARE(f.comm.sent.size(), 0);
        QCOMPARE(f.prompter.texts(), QStringList());

        QComboBox *ports = f.ui().Combo1;
        const int com4 = ports->findText(QStringLiteral("COM4"));
        QVERIFY(com4 >= 0);
        ports->setCurrentIndex(com4);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // the signal is sent by hand.
        emit ports->activated(com4);
        QVERIFY(f.state().PortReady);
        QTRY_VERIFY(f.comm.sent.size() >= 2);
        QCOMPARE(f.lastSent(), kDefaultRequest);
        // The label starts at 1 and goes up by one with each query, so two frames sent make at
        // least 3.
        QVERIFY(f.ui().lblCounter->text().toInt() >= 3);
        f.click(f.ui().cmdStopOnce);
    }

    void stopThenStart()
    {
        WindowFixture f;
        f.ui().txtTimerSet->setText(QStringLiteral("50"));
        f.click(f.ui().cmdOneM);
        QTRY_VERIFY(f.comm.sent.size() >= 2);

        f.ui().PictureShow->setVisible(false);
        f.click(f.ui().cmdStopOnce);
        QVERIFY(!f.window->Timer2().isActive());
        QVERIFY(!f.ui().PictureShow->isHidden());
        // Stopping leaves the interval in place; it clears only the running state.
        QCOMPARE(f.window->Timer2().interval(), 50);
        const QString counter = f.ui().lblCounter->text();
        // One more than the frames sent, because the start sets the label to 1.
        QCOMPARE(counter, QString::number(f.comm.sent.size() + 1));

        f.ui().txtTimerSet->setText(QStringLiteral("400"));
        const qsizetype sent = f.comm.sent.size();
        QElapsedTimer clock;
        // The clock starts before the click, so the time measured can be longer than the timer's
        // wait but not shorter.
        clock.start();
        f.click(f.ui().cmdOneM);
        // A restart does not query at once; the first frame comes only with the first tick.
        QCOMPARE(f.comm.sent.size(), sent);
        QCOMPARE(f.ui().lblCounter->text(), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(f.comm.sent.size(), sent + 1, 10000);
        // Only a lower bound: a slow machine can be late, never early (coarse timers may fire
        // up to 5 % before the interval).
        QVERIFY2(clock.elapsed() >= 360, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(f.ui().lblCounter->text(), QStringLiteral("2"));
        f.click(f.ui().cmdStopOnce);
    }

    // Ticks that fall while a query's message box is open are dropped: the operator meets one
    // box at a time, never a stack of them.
    void ticksDuringABox_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::newRow("tick finds the port closed: one box") << "tick, port closed";
        QTest::newRow("tick with a bad station: one box after another") << "tick, bad station";
        QTest::newRow("click on 单次 finds the port closed while the loop runs: one box") << "click, port closed";
    }

    void ticksDuringABox()
    {
        QFETCH(QString, opener);

        WindowFixture f;
        // Goes up when a box opens and down when it closes, so a box opened inside another would
        // bring deepest to 2.
        int depth = 0;
        int deepest = 0;
        qsizetype ticksAtClose = 0;
        QSignalSpy ticks(&f.window->Timer2(), &QTimer::timeout);
        f.prompter.onShow = [&] {
            deepest = std::max(deepest, ++depth);
            // The operator reads the box for a while; the loop's timer keeps running.
            QTest::qWait(300);
            --depth;
            ticksAtClose = ticks.count();
        };
        if (opener == u"tick, bad station")
            f.ui().txtStationID->setText(QStringLiteral("x"));
        else
            f.comm.setPortOpen(false);
        f.ui().txtTimerSet->setText(QStringLiteral("50"));
        f.click(f.ui().cmdOneM);
        if (opener == u"click, port closed")
            f.click(f.ui().comDoOnce);

        if (opener == u"tick, bad station") {
            // A bad station does not clear PortReady, so each tick tries again and opens its own
            // box. The depth must be 0 as well, or the checks would run inside an open box.
            QTRY_VERIFY(f.prompter.boxes.size() >= 3 && depth == 0);
            QCOMPARE(f.prompter.texts().count(kBadStation), f.prompter.boxes.size());
        } else {
            // The first box ends with PortReady cleared, and the ticks that follow make no query,
            // so there is no second one.
            QTRY_VERIFY(f.prompter.boxes.size() == 1 && depth == 0);
            // Qt never fires a timer again while its own timeout is still running, so only a box
            // that a click opened sees ticks fall inside it.
            if (opener == u"click, port closed")
                QVERIFY(ticksAtClose >= 3);
            // Four more ticks after the box closed, to give a second box the chance to appear
            // before the texts are compared.
            QTRY_VERIFY(ticks.count() >= ticksAtClose + 4);
            QCOMPARE(f.prompter.texts(), QStringList{kPortNotOpen});
            // A tick that ran inside the click's box would have counted itself.
            QCOMPARE(f.ui().lblCounter->text(), opener == u"click, port closed" ? QStringLiteral("1") : QStringLiteral("2"));
            QVERIFY(!f.state().PortReady);
            QCOMPARE(f.topLamp(), StatusLamps::Red);
        }
        f.click(f.ui().cmdStopOnce);
        QCOMPARE(deepest, 1);
        QCOMPARE(f.comm.sent.size(), 0);
    }

    // ---- the active-upload mode -------------------------------------------------------------

    void activeUpload_data()
    {
        // Names the action that comes before the mode is switched on, and with it the ReplyLen
        // that the decoder will find.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("replyLen");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("decoderCounts");

        const QByteArray frame = "01 03 06 03 E8 FF 9C 09 29 76 E5";
        const QStringList three{"1000", "-1.00", "23.45", kKeep};
        const QStringList one{"1000", kKeep, kKeep, kKeep};
        // ReplyLen is 11 from the start, room for three registers, although the count box says 1.
        // The decoder goes by ReplyLen, not by the box.
        QTest::newRow("start-up, ReplyLen 11: 01 03 06 03 E8 FF 9C 09 29 76 E5")
            << "start-up" << "0" << "1" << 11 << frame << three << 0;
        // The same frame after a query of one register: ReplyLen is still 7, so only the first
        // register is taken and the rest of the frame is ignored.
        QTest::newRow("query of 1, ReplyLen 7: 01 03 06 03 E8 FF 9C 09 29 76 E5")
            << "query" << "0" << "1" << 7 << frame << one << 0;
        QTest::newRow("query of 3, ReplyLen 11: 01 03 06 03 E8 FF 9C 09 29 76 E5")
            << "query" << "0" << "3" << 11 << frame << three << 0;
        // The fourth register is the frame's CRC, 76 E5.
        QTest::newRow("query of 4, ReplyLen 13: 01 03 06 03 E8 FF 9C 09 29 76 E5")
            << "query" << "0" << "4" << 13 << frame << QStringList{"1000", "-1.00", "23.45", "-350.99"} << 0;
        // A fifth register has neither bytes in the frame nor a box to go to, so the result is
        // that of four. The same holds for 24 in the next row.
        QTest::newRow("query of 5, ReplyLen 15: 01 03 06 03 E8 FF 9C 09 29 76 E5")
            << "query" << "0" << "5" << 15 << frame << QStringList{"1000", "-1.00", "23.45", "-350.99"} << 0;
        QTest::newRow("query of 24, ReplyLen 53: 01 03 06 03 E8 FF 9C 09 29 76 E5")
            << "query" << "0" << "24" << 53 << frame << QStringList{"1000", "-1.00", "23.45", "-350.99"} << 0;
        // From start -1 the frame's four registers fall in slots -4 to -1 (no box; 65535 still
        // counted), and registers 5 to 8, which the frame lacks, in slots 0 to 3: those boxes
        // stay as they are.
        QTest::newRow("query of 8 from -1, ReplyLen 21: 01 03 06 FF FF FF 9C 09 29 16 DA")
            << "query" << "-1" << "8" << 21 << QByteArray("01 03 06 FF FF FF 9C 09 29 16 DA")
            << QStringList{kKeep, kKeep, kKeep, kKeep} << 1;
        // Twelve bytes at once: the fifth register, in slot 0, has its high byte but not its low
        // one, and is left alone like a register with neither.
        QTest::newRow("query of 5 from -1, ReplyLen 15: 01 03 06 03 E8 FF 9C 09 29 76 E5 01")
            << "query" << "-1" << "5" << 15 << QByteArray("01 03 06 03 E8 FF 9C 09 29 76 E5 01")
            << QStringList{kKeep, kKeep, kKeep, kKeep} << 0;
        QTest::newRow("parameter read, ReplyLen 7: 01 03 06 03 E8 FF 9C 09 29 76 E5")
            << "read" << "0" << "1" << 7 << frame << one << 0;
        // A write leaves ReplyLen at 6, one less than a read, and one register is still taken.
        QTest::newRow("parameter write, ReplyLen 6: 01 03 06 03 E8 FF 9C 09 29 76 E5")
            << "write" << "0" << "1" << 6 << frame << one << 0;
        QTest::newRow("start-up, ReplyLen 11: 01 03 06 00 64 FF FF 4E 20 64 E1")
            << "start-up" << "0" << "1" << 11 << QByteArray("01 03 06 00 64 FF FF 4E 20 64 E1")
            << QStringList{"100", "0", "200", kKeep} << 1;
    }

    void activeUpload()
    {
        QFETCH(QString, before);
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(int, replyLen);
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, shown);
        QFETCH(int, decoderCounts);

        WindowFixture f;
        f.ui().txtStartID->setText(start);
        f.ui().txtDataLength->setText(count);
        if (before == u"query")
            f.click(f.ui().comDoOnce);
        else if (before == u"read")
            f.click(f.ui().cmdREAD_0);
        else if (before == u"write")
            f.click(f.ui().cmdSet_2);
        // Confirms that the action before the mode left the length the row is about.
        QCOMPARE(int(f.state().ReplyLen), replyLen);
        // Bytes of the earlier exchange's reply still waiting are dropped.
        f.reply("01 03");

        const qsizetype sent = f.comm.sent.size();
        const QString command = f.ui().txtCommand->text();
        f.click(f.ui().Command1);
        QCOMPARE(f.comm.sent.size(), sent);
        QCOMPARE(f.ui().txtCommand->text(), command);
        // A parameter read or write before the mode must not claim the uploaded frames: they are
        // to be decoded as measurements.
        QCOMPARE(f.state().CmdKind, std::int16_t(1));
        // Eleven bytes are a reply with three registers, 3 + 6 + 2. Only the threshold is set;
        // ReplyLen keeps its earlier value, which is why the rows above differ.
        QCOMPARE(f.comm.RThreshold(), 11);
        QCOMPARE(f.comm.InBufferCount(), 0);
        QCOMPARE(int(f.state().ReplyLen), replyLen);
        QCOMPARE(f.prompter.texts(), QStringList());

        // Every 11 bytes are one frame, decoded each time alike.
        for (int frameNo = 0; frameNo < 2; ++frameNo) {
            markValues(f);
            const std::vector<QRgb> colours = valueColours(f);
            const std::int32_t events = f.state().EventCount;
            f.reply(frame.constData());
            QCOMPARE(valueTexts(f), shown);
            for (int slot = 0; slot < 4; ++slot)
                QCOMPARE(textRgb(valueBoxes(f)[slot]), shown[slot] == kKeep ? colours[slot] : kBlack);
            QCOMPARE(f.state().EventCount, events + 1 + decoderCounts);
            // All the bytes are shown, including those that the decoder did not take because of a
            // short ReplyLen.
            QCOMPARE(f.ui().txtState->toPlainText(), u' ' + QString::fromLatin1(frame));
        }
        QCOMPARE(f.comm.sent.size(), sent);
        QCOMPARE(int(f.state().ReplyLen), replyLen);
    }

    // The mode only prepares the receiving side: it tests no port and tells nothing.
    void activeUploadOnClosedPort()
    {
        WindowFixture f;
        f.ui().txtTimerSet->setText(QStringLiteral("60000"));
        // With the loop running, the test can also see that switching the mode on neither stops
        // the timer nor changes its interval.
        f.click(f.ui().cmdOneM);
        f.comm.setPortOpen(false);
        const auto lamp = f.topLamp();
        f.click(f.ui().Command1);
        QCOMPARE(f.prompter.texts(), QStringList());
        QCOMPARE(f.topLamp(), lamp);
        // Still set although the port is closed: nothing has tested the port since, and the
        // interval is too long for a tick to do so.
        QVERIFY(f.state().PortReady);
        QVERIFY(f.window->Timer2().isActive());
        QCOMPARE(f.window->Timer2().interval(), 60000);
        f.reply("01 03 06 03 E8 FF 9C 09 29 76 E5");
        // The boxes were not marked beforehand. Three registers are taken, so the 0 in the fourth
        // box is the text it already had.
        QCOMPARE(valueTexts(f), (QStringList{"1000", "-1.00", "23.45", "0"}));
        QCOMPARE(f.comm.sent.size(), 0);
        f.click(f.ui().cmdStopOnce);
    }
};

// The tests use real widgets, timers and paint events, so they need the application object that
// this macro creates.
QTEST_MAIN(TestMeasurement)
#include "tst_measurement.moc"
