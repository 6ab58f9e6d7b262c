/*
 * Drives the receive side of a request and reply exchange without a port: a fake serial control is
 * handed bytes, and the effects are read from the box, the event counter, the lamps and the
 * recording decoders. Bytes that reach the armed threshold raise OnComm, which goes through the
 * gate to the handler, and the handler reads the buffer, shows it and decodes what passes as a
 * reply. All of this runs inside the deliver call unless the gate is busy with another handler, so
 * checks can follow at once. A receiver has to be flushed and then armed before a reply raises an
 * event. The text formatters, the byte accessor and the box's in-place update are checked
 * directly.
 */
#include "request_cycle/handler_gate.h"
#include "request_cycle/receive_handler.h"
#include "request_cycle/received_box.h"
#include "request_cycle/receiver.h"
#include "request_cycle/status_lamps.h"
#include "modbus/crc16.h"
#include "serial/fake_comm_control.h"
#include "serial/frame_text.h"
#include "support/byte_values.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <limits>

namespace {

// fromHex skips characters that are not hex digits, so a literal may hold spaces: "01030200
// 64B9AF" gives the same seven bytes as without the space.
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// The bytes with their CRC-16 appended, low-order byte first.
QByteArray withCrc(QByteArray frame)
{
    // The CRC takes unsigned bytes while QByteArray holds char, which may be signed, hence the
    // cast. The span only views the frame's storage, so the frame is left unchanged until the CRC
    // is known.
    const std::uint16_t crc = crc16Modbus(std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                                    std::size_t(frame.size())));
    // For 01 03 02 00 64 the CRC is 0xAFB9, so B9 is appended first and then AF.
    return frame + char(crc & 0xFF) + char(crc >> 8);
}

// A write echo, 8 bytes: repeated, every read of a whole input buffer (4096 bytes) starts at
// a frame of it.
QByteArray writeEcho()
{
    // Six bytes and two of CRC; 4096 / 8 = 512, so a full buffer ends exactly on a frame boundary.
    return withCrc(bytes("01060A041388"));
}

// The reply to a read of all 24 registers, 53 bytes.
QByteArray fullReadReply()
{
    // The count byte 0x30 is 48, two bytes for each of the 24 registers; with three bytes of head
    // and two of CRC that makes 53.
    return withCrc(bytes("010330") + QByteArray(48, 0));
}

// The receive side of the window: the fake control, the boxes the handler writes, the lamps,
// and a decoder per kind that records what it was handed.
struct Receiver
{
    Receiver()
        : red(&lampBox), yellow(&lampBox), green(&lampBox), lamps(&red, &yellow, &green),
          handler(comm, state, &txtState, &lblErrCounter, lamps),
          gate(comm, [this](int kind) {
              handled.append(kind);
              handler.onComm(kind);
          })
    {
        // NoReply and ParameterWriteReply are left without a decoder on purpose:
        // kindsWithoutDecoder depends on it.
        for (const ReplyKind kind : {MeasurementReply, ParameterReadReply, AddressReply})
            handler.setDecoder(kind, [this, kind](const ReplyBytes &b) { decoded.append({kind, b.bytes()}); });
        // The kind is read from the control while the event is being raised and passed on by
        // value, so an event that has to wait in the gate keeps its own kind whatever the control
        // reports later.
        QObject::connect(&comm, &CommControl::OnComm, [this] { gate.comm(comm.CommEvent()); });
        comm.setPortOpen(true);
    }

    // wholeReply: the length of the whole reply awaited, the threshold unless given.
    void arm(ReplyKind kind, int threshold, int wholeReply = -1)
    {
        // Flushing sets the threshold to 0, so it has to come before arming; the other way round
        // the receiver would be left deaf. It also drops bytes of an earlier exchange that would
        // count towards the new threshold.
        FlushReceiver(comm);
        ArmReceiver(comm, threshold);
        state.CmdKind = kind;
        // The two lengths differ for address replies, which are armed at 6 while the whole reply
        // may be 7 or 8 bytes long.
        state.WholeReply = std::int16_t(wholeReply < 0 ? threshold : wholeReply);
    }

    // Members are built in the order they are declared, so the control, the state and the widgets
    // stand before the lamps, the handler and the gate that are constructed from them.
    FakeCommControl comm;
    ExchangeState state;
    QPlainTextEdit txtState;
    QLabel lblErrCounter;
    // Parent of the three lamps, and declared before them: they are then destroyed first and leave
    // its child list. Declared after them, it would delete its children itself, although they are
    // members and not heap objects.
    QWidget lampBox;
    QWidget red, yellow, green;
    StatusLamps lamps;
    ReceiveHandler handler;
    HandlerGate gate;
    QList<int> handled; // the kind of every event the gate let through, in order
    QList<QPair<int, QByteArray>> decoded;
};

} // namespace

// Tests that need the receive side build their own Receiver, so no armed kind, buffered byte or
// event count carries over from one test or data row to the next.
class TestExchange : public QObject
{
    Q_OBJECT

private slots:
    void formatHex_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // The values sit where the text changes form: 9 to 10 goes from digit to letter, 15 to 16
        // from a padded digit to two real ones, and 255 is the largest byte.
        for (const auto &[v, t] : {std::pair{0, "00"}, {9, "09"}, {10, "0A"}, {15, "0F"}, {16, "10"}, {171, "AB"}, {255, "FF"}})
            QTest::newRow(t) << v << QString::fromLatin1(t);
    }

    void formatHex()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(FormatHex(std::uint8_t(value)), text);
    }

    // Sent text puts a space after each byte and received text puts one before it, so both take
    // three characters a byte: 8 bytes give 24, 7 bytes give 21. No bytes give an empty text,
    // without a lone space.
    void frameTexts()
    {
        const RequestFrame frame{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
        QCOMPARE(SentFrameText(frame), QStringLiteral("01 03 00 00 00 01 84 0A "));
        QCOMPARE(SentFrameText(frame).size(), 24);
        const RequestFrame fifteen{0x0F, 0x03, 0x00, 0x00, 0x00, 0x01, 0x85, 0x0A};
        QVERIFY(SentFrameText(fifteen).startsWith(QStringLiteral("0F ")));
        QCOMPARE(ReceivedText(bytes("01030200 64B9AF")), QStringLiteral(" 01 03 02 00 64 B9 AF"));
        QCOMPARE(ReceivedText(bytes("01030200 64B9AF")).size(), 21);
        QCOMPARE(ReceivedText({}), QString());
        const QByteArray all = allByteValues();
        QCOMPARE(ReceivedText(all), QString::fromLatin1(" " + all.toHex(' ').toUpper()));
        // Bytes with the top bit set, and bytes with a zero in either half, would show a sign
        // extension or a lost padding digit.
        const RequestFrame highs{0xF0, 0xFF, 0xA5, 0x5A, 0x0F, 0x99, 0xC3, 0x3C};
        QCOMPARE(SentFrameText(highs), QStringLiteral("F0 FF A5 5A 0F 99 C3 3C "));
    }

    void echoFrameReplacesCommandText()
    {
        ExchangeState state;
        // The box starts with other text, so a frame that was appended instead of replacing it
        // would fail the comparison.
        QLineEdit txtCommand(QStringLiteral("old"));
        EchoFrame(state, &txtCommand, RequestFrame{0xFA, 0x25, 0x02, 0x00, 0x00, 0x01, 0x99, 0xFE});
        QCOMPARE(state.CmdText, QStringLiteral("FA 25 02 00 00 01 99 FE "));
        QCOMPARE(txtCommand.text(), state.CmdText);
    }

    // txtState's text is replaced in place; the box must look and scroll exactly as one given
    // the same text by setPlainText, whatever it showed before, the operator's scrolling included.
    void receivedBoxAsSetPlainText_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray reply = bytes("01030201F4B853");
        QByteArray flood; // wraps over many lines: the box scrolls
        // 400 bytes make 1200 characters. The step 37 is odd, so the low byte runs through 256
        // different values before it repeats, and lines that are scrolled wrongly look different
        // in the image.
        for (int i = 0; i < 400; ++i)
            flood.append(char(i * 37));
        QTest::newRow("empty -> 01 03 02 01 F4 B8 53") << QByteArray() << reply;
        QTest::newRow("01 03 02 01 F4 B8 53 -> same again") << reply << reply;
        QTest::newRow("01 03 02 01 F4 B8 53 -> empty") << reply << QByteArray();
        QTest::newRow("400 bytes, scrolled down -> the same 400") << flood << flood;
        QTest::newRow("400 bytes, scrolled down -> 01 03 02 01 F4 B8 53") << flood << reply;
        QTest::newRow("400 bytes, scrolled down -> empty") << flood << QByteArray();
    }

    // Two boxes of equal size go through the same steps, one by Qt's own calls and one by the
    // functions under test, and are then compared by text, scroll range, scroll position and
    // pixels.
    void receivedBoxAsSetPlainText()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QWidget window;
        window.resize(900, 120);
        QPlainTextEdit reference(&window), box(&window);
        for (QPlainTextEdit *edit : {&reference, &box}) {
            edit->setReadOnly(true);
            // With the bar always present the text width stays the same for short and long texts,
            // so both boxes wrap alike throughout.
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        reference.setGeometry(0, 0, 825, 41);
        box.setGeometry(0, 60, 825, 41);
        window.show();
        // The scroll ranges depend on the laid-out size, so the window must really be on screen
        // before any text is set.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        reference.setPlainText(ReceivedText(before));
        showReceived(&box, ReceivedText(before));
        // Stands in for the operator's scrolling: both boxes are at the bottom when the new text
        // comes, so a position left over from the old text shows up as a difference.
        for (QPlainTextEdit *edit : {&reference, &box})
            edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
        if (after.isEmpty()) {
            reference.clear();
            clearReceived(&box);
        } else {
            reference.setPlainText(ReceivedText(after));
            showReceived(&box, ReceivedText(after));
        }
        QCOMPARE(box.toPlainText(), reference.toPlainText());
        QCOMPARE(box.verticalScrollBar()->maximum(), reference.verticalScrollBar()->maximum());
        QCOMPARE(box.verticalScrollBar()->value(), reference.verticalScrollBar()->value());
        QCOMPARE(box.grab().toImage(), reference.grab().toImage());
        // Nothing to undo in a read-only box: replies leave no history behind.
        QCOMPARE(box.document()->availableUndoSteps(), 0);
    }

    void flushDisarmsAndDiscards()
    {
        Receiver r;
        // Two bytes stay below a threshold of 11, so no event reads them and they are still
        // buffered when the flush comes.
        r.comm.setRThreshold(11);
        r.comm.deliver(bytes("0103"));
        FlushReceiver(r.comm);
        QCOMPARE(r.comm.InBufferCount(), 0);
        QCOMPARE(r.comm.RThreshold(), 0);
        QCOMPARE(r.comm.InputLen(), 0);
        QCOMPARE(r.comm.InputMode(), 1);
        r.comm.deliver(bytes("01030201F4B853"));
        QCOMPARE(r.state.EventCount, 0); // unarmed: no event
    }

    // Three bytes of seven change nothing, neither count nor lamp; the other four reach the
    // threshold, and the single event hands over all seven together.
    void replyInPieces()
    {
        Receiver r;
        r.arm(MeasurementReply, 7);
        r.lamps.raise(StatusLamps::Yellow);
        r.comm.deliver(bytes("010302"));
        QCOMPARE(r.state.EventCount, 0);
        QCOMPARE(r.lamps.top(), StatusLamps::Yellow);
        r.comm.deliver(bytes("01F4B853"));
        QCOMPARE(r.state.EventCount, 1);
        QCOMPARE(r.lblErrCounter.text(), QStringLiteral("1"));
        QCOMPARE(r.txtState.toPlainText(), QStringLiteral(" 01 03 02 01 F4 B8 53"));
        QCOMPARE(r.decoded.size(), 1);
        QCOMPARE(r.decoded[0].first, int(MeasurementReply));
        QCOMPARE(r.decoded[0].second, bytes("01030201F4B853"));
        QCOMPARE(r.lamps.top(), StatusLamps::Green);
        // Kind, length and threshold stay: the receiver is still armed.
        QCOMPARE(r.state.CmdKind, std::int16_t(MeasurementReply));
        QCOMPARE(r.comm.RThreshold(), 7);
        QCOMPARE(r.comm.InBufferCount(), 0);
    }

    // The threshold decides when the event comes, not how much is read: all nine bytes go to the
    // decoder, the two after the valid seven-byte frame included.
    void moreBytesThanArmed()
    {
        Receiver r;
        r.arm(ParameterReadReply, 7);
        r.comm.deliver(bytes("0103020064B9AF0102"));
        QCOMPARE(r.decoded.size(), 1);
        QCOMPARE(r.decoded[0].second.size(), 9);
        QCOMPARE(r.comm.InBufferCount(), 0);
    }

    // Bytes that fill the threshold but are plainly no reply (a frame at least as long as its
    // head announces, with no CRC that holds) are shown and decoded as nothing: no value, no
    // green lamp. What is too short to judge, or begins with a frame whose CRC holds, is
    // decoded as before.
    void garbledBytesShownNotDecoded_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("wholeReply");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("decoded");

        const int measurement = MeasurementReply;
        const int parameter = ParameterReadReply;
        const int address = AddressReply;
        QTest::newRow("01 03 02 01 F6 B8 53: a bit flipped") << measurement << 7 << 7 << bytes("01030201F6B853") << false;
        // The head now announces 3 + 3 + 2 = 8 bytes and only seven came, which by itself would be
        // too short to judge. The awaited length of 7 settles it, so the bytes are refused.
        QTest::newRow("01 03 03 01 F4 B8 53: the byte count hit, seven bytes awaited")
            << measurement << 7 << 7 << bytes("01030301F4B853") << false;
        QTest::newRow("01 01 02 00 00 B0 10 53: two sensors at station 1, a character apart")
            << measurement << 7 << 7 << bytes("0101020000B01053") << false;
        QTest::newRow("02 03 02 00 07 BD 87: the CRC hit") << parameter << 7 << 7 << bytes("0203020007BD87") << false;
        QTest::newRow("FF 10 00 00 64 00 00: a head no reply has") << parameter << 7 << 7 << bytes("FF100000640000") << false;
        // The threshold is 6 because an address reply can be as short as six bytes, as a row below
        // shows; the awaited length tells the handler that seven may be coming.
        QTest::newRow("FA 25 02 01 00 55 08: the address read answered by 1 and 5 at once")
            << address << 6 << 7 << bytes("FA250201005508") << false;
        QTest::newRow("FA 25 03 01 00 57 48: the address reply's count hit") << address << 6 << 7 << bytes("FA250301005748") << false;
        QTest::newRow("01 06 0B 00 00 05 4B EC: the change's echo with its CRC hit")
            << address << 6 << 8 << bytes("01060B0000054BEC") << false;

        // The CRC has to hold for the frame at the front, not for all that was read, so the eighth
        // byte does no harm.
        QTest::newRow("01 03 02 01 F4 B8 53 00: a reply, then a stray byte") << measurement << 7 << 7 << bytes("01030201F4B85300") << true;
        QTest::newRow("05 25 02 05 D0 40: an address reply of six bytes") << address << 6 << 7 << bytes("05250205D040") << true;
        QTest::newRow("FA 25 02 01 00 57 48: an address reply of seven") << address << 6 << 7 << bytes("FA250201005748") << true;
        // On a line that hands over byte by byte, the event comes before the last bytes.
        QTest::newRow("FA 25 02 01 00 57: six of seven bytes") << address << 6 << 7 << bytes("FA2502010057") << true;
        QTest::newRow("01 06 0B 00 00 05: six of the echo's eight") << address << 6 << 8 << bytes("01060B000005") << true;
        // Four bytes of an announced 3 + 2 + 2 = 7: the CRC is not there yet, so nothing can be
        // held against them.
        QTest::newRow("02 03 02 01: at threshold 1, short of its frame") << parameter << 1 << 7 << bytes("02030201") << true;
    }

    void garbledBytesShownNotDecoded()
    {
        QFETCH(int, kind);
        QFETCH(int, threshold);
        QFETCH(int, wholeReply);
        QFETCH(QByteArray, received);
        QFETCH(bool, decoded);

        Receiver r;
        r.arm(ReplyKind(kind), threshold, wholeReply);
        // Yellow is raised first so that a lamp left alone can be told from one turned green.
        // Refused bytes are still counted, shown and taken out of the buffer; only the decoding
        // and the green lamp are withheld.
        r.lamps.raise(StatusLamps::Yellow);
        r.comm.deliver(received);
        QCOMPARE(r.state.EventCount, 1);
        QCOMPARE(r.txtState.toPlainText(), ReceivedText(received));
        QCOMPARE(r.decoded.size(), decoded ? 1 : 0);
        QCOMPARE(r.lamps.top(), decoded ? StatusLamps::Green : StatusLamps::Yellow);
        QCOMPARE(r.comm.InBufferCount(), 0);
    }

    void otherEventIsOnlyCounted()
    {
        Receiver r;
        r.arm(MeasurementReply, 7);
        r.txtState.setPlainText(QStringLiteral(" 01"));
        r.lamps.raise(StatusLamps::Red);
        // Two bytes are below the threshold, so the frame event is the only one raised. The
        // handler must not read the buffer for it: both bytes are still there at the end.
        r.comm.deliver(bytes("0103"));
        r.comm.deliverEvent(CommControl::comEventFrame);
        QCOMPARE(r.state.EventCount, 1);
        QCOMPARE(r.lblErrCounter.text(), QStringLiteral("1"));
        QCOMPARE(r.txtState.toPlainText(), QStringLiteral(" 01"));
        QCOMPARE(r.lamps.top(), StatusLamps::Red);
        QVERIFY(r.decoded.isEmpty());
        QCOMPARE(r.comm.InBufferCount(), 2);
    }

    void kindsWithoutDecoder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("none (start-up)") << int(NoReply);
        QTest::newRow("parameter write") << int(ParameterWriteReply);
    }

    // The green lamp does not depend on a decoder having run: a reply of a kind without one is
    // shown and lamped all the same.
    void kindsWithoutDecoder()
    {
        QFETCH(int, kind);
        Receiver r;
        r.arm(ReplyKind(kind), 11);
        r.lamps.raise(StatusLamps::Red);
        r.comm.deliver(bytes("0103060064FFFF4E2064E1"));
        QCOMPARE(r.txtState.toPlainText(), QStringLiteral(" 01 03 06 00 64 FF FF 4E 20 64 E1"));
        QVERIFY(r.decoded.isEmpty());
        QCOMPARE(r.lamps.top(), StatusLamps::Green);
    }

    // Nothing is armed again between the two replies: the threshold and the kind outlive the first
    // event, and the second reply replaces the text of the first.
    void secondUnaskedReplyDecodedAlike()
    {
        Receiver r;
        r.arm(MeasurementReply, 7);
        r.comm.deliver(bytes("01030201F4B853"));
        r.comm.deliver(bytes("0103020064B9AF"));
        QCOMPARE(r.decoded.size(), 2);
        QCOMPARE(r.decoded[1].first, int(MeasurementReply));
        QCOMPARE(r.txtState.toPlainText(), QStringLiteral(" 01 03 02 00 64 B9 AF"));
        QCOMPARE(r.state.EventCount, 2);
    }

    // A Modbus exception reply has five bytes, so a threshold of 7 never fires on it alone. Left
    // in the buffer, it would let the first two bytes of the next reply raise the event, 5 + 2 =
    // 7, which is why a flush comes before each arming.
    void shortExceptionWaitsForFlush()
    {
        Receiver r;
        r.arm(ParameterReadReply, 7);
        r.lamps.raise(StatusLamps::Yellow);
        r.comm.deliver(bytes("0183023AC1"));
        QCOMPARE(r.state.EventCount, 0);
        QCOMPARE(r.lamps.top(), StatusLamps::Yellow);
        QCOMPARE(r.comm.InBufferCount(), 5);
        FlushReceiver(r.comm);
        QCOMPARE(r.comm.InBufferCount(), 0);
    }

    void eventCountHoldsAtLimit()
    {
        Receiver r;
        // One below the limit: the first event reaches 2147483647 and the second must leave it
        // there, since adding one more would overflow a signed integer, which is undefined.
        r.state.EventCount = std::numeric_limits<std::int32_t>::max() - 1;
        r.comm.deliverEvent(CommControl::comEventBreak);
        r.comm.deliverEvent(CommControl::comEventBreak);
        QCOMPARE(r.state.EventCount, std::numeric_limits<std::int32_t>::max());
        QCOMPARE(r.lblErrCounter.text(), QStringLiteral("2147483647"));
    }

    // Positions outside the bytes, negative ones included, give an empty optional, so a decoder
    // can ask for a byte of a short reply without checking the length first.
    void replyBytesHaveNothingPastTheEnd()
    {
        const ReplyBytes b(bytes("0103"));
        QCOMPARE(b.at(1), std::optional<std::uint8_t>(0x03));
        QVERIFY(!b.at(2));
        QVERIFY(!b.at(-1));
    }

    // While a handler sits in a message box, serial events wait and ticks are dropped.
    void eventsWaitForTheRunningHandler()
    {
        Receiver r;
        r.arm(MeasurementReply, 7);
        int ticks = 0;
        // run keeps the gate busy for as long as the lambda runs. The serial events raised inside
        // are held until it returns, while the nested run is refused outright and not made up for
        // later.
        r.gate.run([&] {
            r.comm.deliver(bytes("01030201F4B853"));
            r.comm.deliver(bytes("0103020064B9AF"));
            r.gate.run([&] { ++ticks; });
            // A failing check returns from the lambda only, so the test goes on after the gate,
            // but the failure is still recorded.
            QVERIFY(r.decoded.isEmpty());
        });
        QCOMPARE(ticks, 0);
        // Handled once, with everything buffered by then.
        QCOMPARE(r.decoded.size(), 1);
        QCOMPARE(r.decoded[0].second, bytes("01030201F4B8530103020064B9AF"));
        QCOMPARE(r.state.EventCount, 1);
    }

    // The input buffer's bound. deliveries: byte counts delivered one after the other, -1 for a
    // read of everything buffered.
    void inputBufferBound_data()
    {
        constexpr int cap = CommControl::kInBufferSize;
        QTest::addColumn<int>("threshold");
        QTest::addColumn<bool>("held"); // the deliveries fall inside another handler
        QTest::addColumn<QList<int>>("deliveries");
        QTest::addColumn<QByteArray>("stream"); // repeated to make each delivery
        QTest::addColumn<int>("overflowEvents");
        QTest::addColumn<int>("buffered");     // InBufferCount at the end
        QTest::addColumn<QList<int>>("decoded"); // size of each reply decoded
        QTest::addColumn<int>("eventCount");

        QTest::newRow("unarmed: 4096 bytes fill it, nothing dropped")
            << 0 << false << QList<int>{cap} << allByteValues() << 0 << cap << QList<int>{} << 0;
        QTest::newRow("unarmed: the 4097th byte is dropped, one 1008")
            << 0 << false << QList<int>{cap, 1} << allByteValues() << 1 << cap << QList<int>{} << 1;
        // Of the 200 bytes 96 still fit and 104 are dropped, which raises the event. The next 1
        // and 50 are dropped as well, but belong to the same run and raise nothing.
        QTest::newRow("unarmed: one run over four deliveries, one 1008")
            << 0 << false << QList<int>{4000, 200, 1, 50} << allByteValues() << 1 << cap << QList<int>{} << 1;
        // The read empties the buffer and ends the run. Then 10 bytes go in, 4086 of the next 4096
        // fit, and the 10 left over start a second run.
        QTest::newRow("unarmed: a read ends the run, the next drop is a second 1008")
            << 0 << false << QList<int>{cap + 1, -1, 10, cap} << allByteValues() << 2 << cap << QList<int>{} << 2;
        // The free gate reads each time the buffer fills: 4096, 4096 and the remaining 1808 bytes.
        // Both cuts fall on multiples of 8, so each read begins with a whole echo and is decoded.
        QTest::newRow("armed 7: 10000 bytes at once are read as they come, none dropped")
            << 7 << false << QList<int>{10000} << writeEcho() << 0 << 0 << QList<int>{cap, cap, 10000 - 2 * cap} << 3;
        QTest::newRow("armed 7, held: 10000 bytes at once, one read of 4096 and one 1008")
            << 7 << true << QList<int>{10000} << writeEcho() << 1 << 0 << QList<int>{cap} << 2;
        // 300 * 53 = 15900 bytes are offered. The 4096 kept are 77 whole replies and 15 bytes of
        // the next; the valid frame at the front is enough for the decoder to get them all.
        QTest::newRow("armed 7, held: 300 replies of 53 bytes, one read of 4096 and one 1008")
            << 7 << true << QList<int>(300, 53) << fullReadReply() << 1 << 0 << QList<int>{cap} << 2;
        // 77 * 53 = 4081 leaves 15 bytes free; a 78th reply would not fit.
        QTest::newRow("armed 7, held: 77 replies of 53 bytes fit, nothing dropped")
            << 7 << true << QList<int>(77, 53) << fullReadReply() << 0 << 0 << QList<int>{77 * 53} << 1;
    }

    void inputBufferBound()
    {
        QFETCH(int, threshold);
        QFETCH(bool, held);
        QFETCH(QList<int>, deliveries);
        QFETCH(QByteArray, stream);
        QFETCH(int, overflowEvents);
        QFETCH(int, buffered);
        QFETCH(QList<int>, decoded);
        QFETCH(int, eventCount);

        Receiver r;
        r.arm(threshold == 0 ? NoReply : MeasurementReply, threshold);
        int raised = 0;
        int largest = 0;
        // Connected after the Receiver's own slot and therefore called after it. With the gate
        // free the count seen here is what the handler left; with the gate held it is what has
        // piled up.
        QObject::connect(&r.comm, &CommControl::OnComm, [&] {
            raised += r.comm.CommEvent() == CommControl::comEventRxOver;
            largest = std::max(largest, r.comm.InBufferCount());
        });
        const auto deliver = [&] {
            for (const int count : deliveries) {
                if (count < 0) {
                    r.comm.Input();
                    continue;
                }
                // Each delivery starts again at the first byte of the stream and is cut to the
                // count wanted, so a delivery begins on a frame boundary whatever the one before
                // it ended with. The local name hides the helper function of the same name.
                QByteArray bytes;
                while (bytes.size() < count)
                    bytes += stream;
                r.comm.deliver(bytes.left(count));
            }
        };
        if (held)
            r.gate.run(deliver);
        else
            deliver();

        // raised counts the overflow events at the control, as they happen; eventCount at the end
        // is what the handler counted of all kinds once the gate had let them through.
        QCOMPARE(raised, overflowEvents);
        QVERIFY(largest <= CommControl::kInBufferSize);
        QCOMPARE(r.comm.InBufferCount(), buffered);
        QList<int> sizes;
        for (const auto &reply : r.decoded)
            sizes.append(int(reply.second.size()));
        QCOMPARE(sizes, decoded);
        QCOMPARE(r.state.EventCount, eventCount);
    }

    // However many events come while a box is open, each kind waits once: the first receive
    // event reads everything buffered, and the handler counts each kind once.
    void waitingEventsStayBounded()
    {
        Receiver r;
        r.arm(MeasurementReply, 7);
        const QByteArray echo = writeEcho();
        r.gate.run([&] {
            for (int i = 0; i < 100000; ++i) {
                // One byte a pass, taken in turn from the eight of the echo, so the line as a
                // whole carries unbroken echoes and the first 4096 bytes are 512 of them.
                r.comm.deliver(echo.mid(i % echo.size(), 1));
                r.comm.deliverEvent(CommControl::comEventFrame);
                r.comm.deliverEvent(CommControl::comEventBreak);
            }
        });
        // The kinds come out in the order in which each first occurred: frame and break in the
        // first pass, receive with the seventh byte, overflow with the 4097th.
        QCOMPARE(r.handled, (QList<int>{CommControl::comEventFrame, CommControl::comEventBreak,
                                        CommControl::comEvReceive, CommControl::comEventRxOver}));
        QCOMPARE(r.decoded.size(), 1);
        QCOMPARE(r.decoded[0].second, echo.repeated(CommControl::kInBufferSize / echo.size()));
        QCOMPARE(r.state.EventCount, 4);
    }

    // The flush comes while both events wait. The receive event has lost its bytes, so it is
    // neither decoded nor counted; the other kind carries no bytes and is not affected by the
    // flush.
    void waitingEventDroppedWhenItsBytesWereFlushed()
    {
        Receiver r;
        r.arm(MeasurementReply, 7);
        r.gate.run([&] {
            r.comm.deliver(bytes("01030201F4B853"));
            r.comm.deliverEvent(CommControl::comEvCD);
            FlushReceiver(r.comm);
        });
        QVERIFY(r.decoded.isEmpty());
        QCOMPARE(r.state.EventCount, 1); // the line event still counts
    }
};

// The tests build widgets, which need the application object that this main creates before it runs
// them.
QTEST_MAIN(TestExchange)
#include "tst_request_cycle.moc"
