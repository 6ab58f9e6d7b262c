/*
 * Holds the CRC and the request builders against bytes worked out beforehand. Hex text from the
 * data rows becomes a byte vector for Crc16, and a built frame becomes spaced upper-case hex, so a
 * failing row can be read beside a bus trace. The CRC rows and the frame rows share several
 * messages, so a CRC fault shows in both tests, while a wrong address or count shows in the
 * builder rows alone.
 */
#include "modbus/crc16.h"
#include "modbus/request_frame.h"

#include <QByteArray>
#include <QTest>

#include <vector>

namespace {

// fromHex skips characters that are not hex digits, so spaced and unspaced hex give the same
// bytes. The vector's range constructor turns each char into its unsigned value: 0x84 stays 132.
std::vector<std::uint8_t> bytesOf(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return {raw.begin(), raw.end()};
}

// toHex writes lower case, and the comparison with the wire column is case-sensitive, hence
// toUpper.
QByteArray hexOf(const RequestFrame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), int(frame.size())).toHex(' ').toUpper();
}

} // namespace

// addColumn and QFETCH carry a frame inside a QVariant, which needs the type known to Qt.
Q_DECLARE_METATYPE(RequestFrame)

class TestModbus : public QObject
{
    Q_OBJECT

private slots:
    void crc_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("j");
        QTest::addColumn<int>("hiByte");
        QTest::addColumn<int>("loByte");
        QTest::newRow("010300000001 840A") << QByteArray("010300000001") << 5 << 0x84 << 0x0A;
        QTest::newRow("FA2502000001 99FE") << QByteArray("FA2502000001") << 5 << 0x99 << 0xFE;
        QTest::newRow("01060B000002 0A2F") << QByteArray("01060B000002") << 5 << 0x0A << 0x2F;
        QTest::newRow("020300040001 C5F8") << QByteArray("020300040001") << 5 << 0xC5 << 0xF8;
        QTest::newRow("02060A042710 D1DC") << QByteArray("02060A042710") << 5 << 0xD1 << 0xDC;
        QTest::newRow("01060B000005 4BED") << QByteArray("01060B000005") << 5 << 0x4B << 0xED;
        QTest::newRow("123456789 374B") << QByteArray("313233343536373839") << 8 << 0x37 << 0x4B;
        // Only bytes 0..j count: the CRC bytes already in a frame never do.
        QTest::newRow("0103000000018 40A, j=5") << QByteArray("010300000001840A") << 5 << 0x84 << 0x0A;
        // No byte counts here, so the CRC keeps its starting value FFFF.
        QTest::newRow("j=-1 FFFF") << QByteArray("010300000001") << -1 << 0xFF << 0xFF;
        // An index of 40 into six bytes stops at the last byte, giving the same CRC as j=5.
        QTest::newRow("j past the end") << QByteArray("010300000001") << 40 << 0x84 << 0x0A;
    }

    void crc()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, j);
        QFETCH(int, hiByte);
        QFETCH(int, loByte);
        CrcBytes result;
        // A value no row expects, so the low byte matches only if Crc16 writes it.
        result.LoByte = 0x55;
        Crc16(bytesOf(bytes), static_cast<std::int16_t>(j), result);
        QCOMPARE(result.HiByte, std::optional<std::int32_t>(hiByte));
        QCOMPARE(int(result.LoByte), loByte);
    }

    void crcStartsEmpty()
    {
        const CrcBytes fresh;
        QVERIFY(!fresh.HiByte.has_value());
        QCOMPARE(fresh.LoByte, std::uint8_t(0));
    }

    void builders_data()
    {
        QTest::addColumn<RequestFrame>("frame");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("measurement 01030000000184 0A") << MeasurementRequest(1, 3, 0, 1)
                                                     << QByteArray("01 03 00 00 00 01 84 0A");
        QTest::newRow("measurement 3 registers 05CB") << MeasurementRequest(1, 3, 0, 3)
                                                    << QByteArray("01 03 00 00 00 03 05 CB");
        QTest::newRow("parameter read 02030004 0001 C5F8") << ParameterReadRequest(2, 3, 4)
                                                         << QByteArray("02 03 00 04 00 01 C5 F8");
        // Row 0 goes out as register address 0A 04, and 10000 is 0x2710, sent high byte first as
        // 27 10.
        QTest::newRow("parameter write row 0 2710 D1DC") << ParameterWriteRequest(2, 0, 10000)
                                                       << QByteArray("02 06 0A 04 27 10 D1 DC");
        QTest::newRow("address read FA25020000019 9FE") << AddressReadRequest()
                                                      << QByteArray("FA 25 02 00 00 01 99 FE");
        QTest::newRow("address change 1 to 5 4BED") << AddressChangeRequest(1, 5)
                                                  << QByteArray("01 06 0B 00 00 05 4B ED");
    }

    void builders()
    {
        QFETCH(RequestFrame, frame);
        QFETCH(QByteArray, wire);
        QCOMPARE(hexOf(frame), wire);
    }
};

QTEST_APPLESS_MAIN(TestModbus)
#include "tst_modbus.moc"
