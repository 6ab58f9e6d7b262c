// When a reply is whole, and what is wrong with one that is not right.

#include "master/reply_check.h"
#include "support/hex_bytes.h"

#include <QTest>

// The data tables store their cells through Qt's meta-type system, so both enums are declared to
// it before a column or a QFETCH names them.
Q_DECLARE_METATYPE(ReplyCheck::Verdict)
Q_DECLARE_METATYPE(ForeignFrame::State)

namespace {

// Turns spaced hex text into a request frame. The frame starts zeroed, so a short text leaves
// zeros at its end. The copy has no bound of its own: the text must not hold more bytes than the
// frame. Each request in the table has eight.
RequestFrame frameOf(const char *text)
{
    const QByteArray bytes = hexBytes(text);
    RequestFrame frame{};
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    return frame;
}

} // namespace

class TestReplyCheck : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void exceptionNames();
    void foreignFrames_data();
    void foreignFrames();
};

void TestReplyCheck::verdict_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<ReplyCheck::Verdict>("verdict");
    QTest::addColumn<QString>("problem");

    using V = ReplyCheck::Verdict;
    // Kept as text because verdict() passes the cell to frameOf(). It asks for one register (00
    // 01), so a whole reply has 3 + 2 + 2 = 7 bytes.
    const QByteArray read1 = "01 03 00 00 00 01 84 0A";
    QTest::newRow("01 03 02 01 F4 B8 53") << read1 << hexBytes("01 03 02 01 F4 B8 53") << false << V::Answer << "";
    QTest::newRow("01 03 02 01 F4 B8: waits for the CRC") << read1 << hexBytes("01 03 02 01 F4 B8") << false << V::Incomplete << "";
    // The same six bytes as the row before: only the time-out turns a wait into an error.
    QTest::newRow("01 03 02 01 F4 B8, then the byte time-out") << read1 << hexBytes("01 03 02 01 F4 B8") << true << V::Malformed << "6 bytes where the reply has 7";
    // What a USB adapter hands over at its first latency tick: the rest is still to come.
    QTest::newRow("01 03 02: waits for the rest") << read1 << hexBytes("01 03 02") << false << V::Incomplete << "";
    QTest::newRow("01 03 02, then the byte time-out") << read1 << hexBytes("01 03 02") << true << V::Malformed << "3 bytes where the reply has 7";
    QTest::newRow("01: waits for the function") << read1 << hexBytes("01") << false << V::Incomplete << "";
    QTest::newRow("01, then the byte time-out") << read1 << hexBytes("01") << true << V::Malformed << "1 byte, shorter than any reply";
    // 83 is function 03 with its top bit set, which marks an exception. From there the whole reply
    // is five bytes, not seven.
    QTest::newRow("01 83: waits for the code") << read1 << hexBytes("01 83") << false << V::Incomplete << "";
    QTest::newRow("01 83 02 C0 F1") << read1 << hexBytes("01 83 02 C0 F1") << false << V::Exception << "";
    QTest::newRow("01 83 02 C0 F2: CRC") << read1 << hexBytes("01 83 02 C0 F2") << false << V::Malformed << "CRC error";
    QTest::newRow("01 03 02 01 F4 B8 53 00: a byte beyond") << read1 << hexBytes("01 03 02 01 F4 B8 53 00") << false << V::Malformed << "8 bytes where the reply has 7";
    // A byte that cannot begin the reply ends it at once, without waiting for the rest.
    QTest::newRow("02: another station") << read1 << hexBytes("02") << false << V::Malformed << "reply from station 2, not 1";
    // 2B is neither 03 nor 83, so the second byte settles it. In the next row 84 has the exception
    // bit, but belongs to function 04.
    QTest::newRow("01 2B: another function") << read1 << hexBytes("01 2B") << false << V::Malformed << "function 2B in reply to function 03";
    QTest::newRow("01 84: another function's exception") << read1 << hexBytes("01 84") << false << V::Malformed << "function 84 in reply to function 03";
    // One register makes two data bytes. A count of 4 contradicts the request, so the third byte
    // is enough.
    QTest::newRow("01 03 04: a count for 2 registers") << read1 << hexBytes("01 03 04") << false << V::Malformed << "4 data bytes for 1 registers";
    // 18 hex is 24 registers, hence 48 data bytes (30 hex) and 3 + 48 + 2 = 53 in all.
    QTest::newRow("24 registers: 01 03 30 … 53 bytes") << QByteArray("01 03 00 00 00 18 45 C0") << hexBytes("01 03 30") << false << V::Incomplete << "";
    QTest::newRow("write echo 02 06 0A 04 27 10 D1 DC")
        << QByteArray("02 06 0A 04 27 10 D1 DC") << hexBytes("02 06 0A 04 27 10 D1 DC") << false << V::Answer << "";
    QTest::newRow("write echo 02 06 0A 04 27 10: waits for the CRC")
        << QByteArray("02 06 0A 04 27 10 D1 DC") << hexBytes("02 06 0A 04 27 10") << false << V::Incomplete << "";
    // The seven bytes are cut to five, which leaves the CRC outstanding.
    QTest::newRow("address read FA 25 02 05 00 …")
        << QByteArray("FA 25 02 00 00 01 99 FE") << hexBytes("FA 25 02 05 00 55 88").left(5) << false << V::Incomplete << "";
    // One byte 01 and 257 bytes 03 make 258. The third byte is a wrong count too, so the row also
    // fixes that the size is reported first.
    QTest::newRow("garbage past 256 bytes") << read1 << QByteArray(257, '\x03').prepend("\x01") << false << V::Malformed
                                            << "more than 256 bytes without a pause";
}

void TestReplyCheck::verdict()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, received);
    QFETCH(bool, timedOut);
    QFETCH(ReplyCheck::Verdict, verdict);
    QFETCH(QString, problem);

    const ReplyCheck check = checkReply(frameOf(request.constData()), received, timedOut);
    // A failed QCOMPARE ends the test function, so the problem goes first: its text says more than
    // the verdict.
    QCOMPARE(check.problem, problem);
    QCOMPARE(check.verdict, verdict);
}

void TestReplyCheck::exceptionNames()
{
    QCOMPARE(exceptionText(1), QStringLiteral("exception 01 ILLEGAL FUNCTION"));
    QCOMPARE(exceptionText(4), QStringLiteral("exception 04 SERVER DEVICE FAILURE"));
    // A code without a name in the list still gives its number, as two hex digits.
    QCOMPARE(exceptionText(0x0B), QStringLiteral("exception 0B"));
}

// foreignFrame() gets no request, so it must find the length in the bytes themselves. That length
// is given for Whole and for BadCrc; the other two states go with 0.
void TestReplyCheck::foreignFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ForeignFrame::State>("state");
    QTest::addColumn<int>("length");
    using S = ForeignFrame::State;
    QTest::newRow("02 03 02 01 F4 FC 53: a late reply") << hexBytes("02 03 02 01 F4 FC 53") << S::Whole << 7;
    // Nine bytes go in and the length is still 7, so a caller can tell where the next frame
    // begins.
    QTest::newRow("02 03 02 01 F4 FC 53 01 03: and more behind it") << hexBytes("02 03 02 01 F4 FC 53 01 03") << S::Whole << 7;
    QTest::newRow("02 03 02 01 F4: its start") << hexBytes("02 03 02 01 F4") << S::NeedMore << 0;
    QTest::newRow("02 03: before its count") << hexBytes("02 03") << S::NeedMore << 0;
    QTest::newRow("01 83 02 C0 F1: an exception") << hexBytes("01 83 02 C0 F1") << S::Whole << 5;
    // An echo carries no count byte: its length is eight whatever the data, here 3A 98.
    QTest::newRow("01 06 0A 04 3A 98 D8 D9: an echo") << hexBytes("01 06 0A 04 3A 98 D8 D9") << S::Whole << 8;
    QTest::newRow("02 03 02 01 F4 FC 54: a flipped bit") << hexBytes("02 03 02 01 F4 FC 54") << S::BadCrc << 7;
    QTest::newRow("02 2B: no reply's function") << hexBytes("02 2B") << S::NotAFrame << 0;
}

void TestReplyCheck::foreignFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ForeignFrame::State, state);
    QFETCH(int, length);
    const ForeignFrame frame = foreignFrame(bytes);
    QCOMPARE(frame.state, state);
    QCOMPARE(frame.length, length);
}

// Only byte arrays and strings are handled here, so no application object is needed.
QTEST_APPLESS_MAIN(TestReplyCheck)
#include "tst_reply_check.moc"
