#include "modbus/frame_view.h"
#include "modbus/request_frame.h"

#include <QByteArray>
#include <QTest>

Q_DECLARE_METATYPE(RequestFrame)

// Every reader of a received frame goes through the view: its length from the head, whole or
// not, the CRC, and the registers, each byte it lacks left empty.
class TestFrameView : public QObject
{
    Q_OBJECT

private slots:
    void frames_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<int>("length");     // -1: not known from these bytes
        QTest::addColumn<bool>("mayBeReply");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("crcHolds");
        QTest::addColumn<int>("exceptionCode"); // -1: none
        QTest::addColumn<QString>("registers"); // registerAt(0), (1), ...; "-" where empty
        QTest::newRow("01 03 02 01 F4 B8 53") << QByteArray("010302 01F4 B853") << 7 << true << true << true << -1 << "500 -";
        QTest::newRow("01 03 04 01 F4 00 0A: the CRC still to come") << QByteArray("010304 01F4 000A") << 9 << true << false << false << -1 << "500 10 -";
        QTest::newRow("01 03 02 01: one byte of the register") << QByteArray("01030201") << 7 << true << false << false << -1 << "-";
        QTest::newRow("01 03: the count not in yet") << QByteArray("0103") << -1 << true << false << false << -1 << "-";
        QTest::newRow("FA 25 02 05 00 55 88: the address read, by its count") << QByteArray("FA2502 0500 5588") << 7 << true << true << true << -1 << "1280 -";
        QTest::newRow("01 83 02 C0 F1: an exception") << QByteArray("018302 C0F1") << 5 << true << true << true << 2 << "-";
        QTest::newRow("01 06 0A 04 3A 98 D8 D9: a write's echo") << QByteArray("01060A043A98D8D9") << 8 << true << true << true << -1 << "-";
        QTest::newRow("01 10: no reply of the sensor") << QByteArray("0110000000") << -1 << false << false << false << -1 << "-";
        QTest::newRow("empty") << QByteArray() << -1 << true << false << false << -1 << "-";
    }

    void frames()
    {
        QFETCH(QByteArray, hex);
        QFETCH(int, length);
        QFETCH(bool, mayBeReply);
        QFETCH(bool, whole);
        QFETCH(bool, crcHolds);
        QFETCH(int, exceptionCode);
        QFETCH(QString, registers);
        const QByteArray bytes = QByteArray::fromHex(hex);
        const FrameView frame(bytes);
        QCOMPARE(frame.length() ? int(*frame.length()) : -1, length);
        QCOMPARE(frame.mayBeReply(), mayBeReply);
        QCOMPARE(frame.whole(), whole);
        QCOMPARE(frame.crcHolds(), crcHolds);
        QCOMPARE(frame.exceptionCode() ? int(*frame.exceptionCode()) : -1, exceptionCode);
        QStringList read;
        for (std::size_t i = 0;; ++i) {
            const std::optional<std::uint16_t> value = frame.registerAt(i);
            read << (value ? QString::number(*value) : QStringLiteral("-"));
            if (!value)
                break;
        }
        QCOMPARE(read.join(u' '), registers);
    }

    // The window takes the registers it asked for from their places, whatever came.
    void registersInPlace()
    {
        const QByteArray upload = QByteArray::fromHex("010306 01F4 0001 0002 C000");
        QCOMPARE(FrameView(upload).registerInPlace(3), std::optional<std::uint16_t>(0xC000));
        QCOMPARE(FrameView(upload).registerAt(3), std::nullopt);
        const QByteArray half = QByteArray::fromHex("01030201");
        QCOMPARE(FrameView(half).registerInPlaceOrZeros(0), 0x0100);
        QCOMPARE(FrameView(QByteArray()).registerInPlaceOrZeros(0), 0);
    }

    // The answer a request expects, from the request alone.
    void answerLengths_data()
    {
        QTest::addColumn<RequestFrame>("request");
        QTest::addColumn<int>("length");
        QTest::newRow("01 04 00 00 00 03") << MeasurementRequest(1, 4, 0, 3) << 11;
        QTest::newRow("01 03 0A 04 00 01") << ParameterReadRequest(1, 3, 4) << 7;
        QTest::newRow("FA 25 02 00 00 01") << AddressReadRequest() << 7;
        QTest::newRow("01 06 0B 00 00 05") << AddressChangeRequest(1, 5) << 8;
        QTest::newRow("01 10 00 00 00 01") << MeasurementRequest(1, 0x10, 0, 1) << 0;
    }

    void answerLengths()
    {
        QFETCH(RequestFrame, request);
        QFETCH(int, length);
        QCOMPARE(int(answerLength(request)), length);
        QCOMPARE(rtuFrame(requestUnit(request)), request);
    }
};

QTEST_APPLESS_MAIN(TestFrameView)
#include "tst_frame_view.moc"
