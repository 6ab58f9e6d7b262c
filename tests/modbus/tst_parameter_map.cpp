// The parameter rows' encodings: what a register value shows as, and what a value travels as.

#include "modbus/parameter_map.h"

#include <QTest>

class TestParameterMap : public QObject
{
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("row 0, 10000") << 0 << 10000 << "1.0000";
        QTest::newRow("row 0, 0") << 0 << 0 << "0.0000";
        QTest::newRow("row 0, 65535") << 0 << 65535 << "6.5535";
        // Row 0 shows the register divided by 10000 with four decimals, so 2005 needs its inner
        // zeros kept: 0.2005.
        QTest::newRow("row 0, 2005") << 0 << 2005 << "0.2005";
        QTest::newRow("row 1, 2") << 1 << 2 << "2";
        QTest::newRow("row 2, 65535") << 2 << 65535 << "65535";
    }

    void text()
    {
        QFETCH(int, row);
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(parameterText(row, std::uint16_t(value))), text);
    }

    void encoding_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("encoded"); // -1: not sendable
        QTest::newRow("row 0, 1.0000 is 27 10") << 0 << 1.0f << 10000;
        QTest::newRow("row 0, 0.2 is 07 D0") << 0 << 0.2f << 2000;
        // Negative values travel as 16-bit two's complement: -1 scales to -10000, and 65536 -
        // 10000 = 55536, or 0xD8F0.
        QTest::newRow("row 0, -1 is D8 F0") << 0 << -1.0f << 55536;
        // Scaled by 10000 this comes to 65536, one more than a register holds.
        QTest::newRow("row 0, 6.5536 is too large") << 0 << 6.5536f << -1;
        QTest::newRow("row 2, -1 is FF FF") << 2 << -1.0f << 65535;
        QTest::newRow("row 2, -65535 is 00 01") << 2 << -65535.0f << 1;
        // Ties round to the even neighbour, as the next row shows from the other side: 2.5 gives
        // 2, 3.5 gives 4.
        QTest::newRow("row 2, 2.5 is 00 02") << 2 << 2.5f << 2;
        QTest::newRow("row 2, 3.5 is 00 04") << 2 << 3.5f << 4;
        // 65536 - 0.25 = 65535.75 rounds up to 65536, which no longer fits, so a small negative
        // value is refused rather than sent as 0.
        QTest::newRow("row 2, -0.25 rounds to 65536") << 2 << -0.25f << -1;
        // Row 3 sends codes for some values: 8 becomes 15 and 1 becomes 12, while 1000 goes as
        // itself. Row 4 sends 8 unchanged.
        QTest::newRow("row 3, 8 is the code 00 0F") << 3 << 8.0f << 15;
        QTest::newRow("row 3, 1 is the code 00 0C") << 3 << 1.0f << 12;
        QTest::newRow("row 3, 1000 is 03 E8") << 3 << 1000.0f << 1000;
        QTest::newRow("row 4, 8 is 00 08") << 4 << 8.0f << 8;
    }

    void encoding()
    {
        QFETCH(int, row);
        QFETCH(float, value);
        QFETCH(int, encoded);
        const std::optional<std::uint16_t> n = parameterRegister(scaledParameter(row, value));
        // A register value cannot be negative, so -1 can stand for "not sendable" in the same int
        // column.
        QCOMPARE(n ? int(*n) : -1, encoded);
    }

    void rangeText()
    {
        QCOMPARE(QString::fromStdString(parameterRangeText(0)), QStringLiteral("0.2000-5.0000"));
        QCOMPARE(QString::fromStdString(parameterRangeText(1)), QStringLiteral("1-2"));
        QCOMPARE(QString::fromStdString(parameterRangeText(2)), QStringLiteral("1-65000"));
        // Each hint writes its range (row 1 names its two modes: 1 and 2).
        for (int row = 0; row < ParameterRowCount; ++row) {
            // The hint is a string_view, which need not end in a zero byte, so its length is
            // passed along below.
            const std::string_view hint = parameterRows()[std::size_t(row)].hint;
            const QString range = QString::fromStdString(parameterRangeText(row));
            QVERIFY2(row == 1 || QString::fromUtf8(hint.data(), qsizetype(hint.size())).contains(range), qPrintable(range));
        }
    }
};

QTEST_APPLESS_MAIN(TestParameterMap)
#include "tst_parameter_map.moc"
