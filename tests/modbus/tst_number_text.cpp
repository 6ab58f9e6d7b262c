/*
 * Checks how typed text becomes a number and how a number becomes a whole one. The reader's rows
 * pair a text with a flag and a value, and the flag decides whether the value is looked at. The
 * rounding rows run one input through both roundings, so that ties, negative numbers and the
 * limits of the result can be compared side by side.
 */
#include "modbus/number_text.h"

#include <QTest>

#include <cmath>

class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void readNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        QTest::newRow("3") << "3" << true << 3.0;
        QTest::newRow("blanks and sign") << "  -2.5 " << true << -2.5;
        QTest::newRow("plus") << "+7" << true << 7.0;
        QTest::newRow("point first") << ".5" << true << 0.5;
        QTest::newRow("point last") << "5." << true << 5.0;
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("negative exponent") << "25E-1" << true << 2.5;
        // QCOMPARE treats -0.0 and 0.0 as equal, so this row leaves the sign of the zero open.
        QTest::newRow("-0") << "-0" << true << 0.0;
        QTest::newRow("underflow is 0") << "1e-400" << true << 0.0;
        // This is 1e-336, below the smallest double (about 4.9e-324), so it reads as 0 and still
        // counts as a number.
        QTest::newRow("long fraction underflow") << "0.000001e-330" << true << 0.0;
        // About 1e390, beyond the largest double (about 1.8e308): the negative exponent alone does
        // not make a text an underflow.
        QTest::newRow("many digits, small exponent") << QString(400, u'9') + "e-10" << false << 0.0;
        QTest::newRow("overflow") << "1e400" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blanks") << "   " << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("trailing text") << "12abc" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("comma") << "1,5" << false << 0.0;
        QTest::newRow("full-width digits") << QString::fromUtf8("１２") << false << 0.0;
        QTest::newRow("bare exponent") << "1e" << false << 0.0;
        QTest::newRow("sign only") << "-" << false << 0.0;
        QTest::newRow("inner blank") << "1 2" << false << 0.0;
        QTest::newRow("megabyte of digits") << QString(1 << 20, u'7') << false << 0.0;
    }

    void readNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        // The leading :: picks the function under test over this slot of the same name.
        const std::optional<double> number = ::readNumber(text.toStdString());
        QCOMPARE(number.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*number, value);
    }

    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("down");
        QTest::addColumn<qint64>("halfEven");
        QTest::newRow("3.7") << 3.7 << qint64(3) << qint64(4);
        QTest::newRow("3.5") << 3.5 << qint64(3) << qint64(4);
        // A tie goes to the even neighbour: 2.5 gives 2, while 3.5 above gives 4.
        QTest::newRow("2.5") << 2.5 << qint64(2) << qint64(2);
        // Rounding down goes towards minus infinity, not towards zero, hence -1.
        QTest::newRow("-0.5") << -0.5 << qint64(-1) << qint64(0);
        QTest::newRow("-1.5") << -1.5 << qint64(-2) << qint64(-2);
        // Converting 1e300 to a 64-bit integer is undefined in C++, so both roundings hold the
        // result at 9e18, just inside the type's limit of about 9.22e18.
        QTest::newRow("huge is held") << 1e300 << qint64(9'000'000'000'000'000'000) << qint64(9'000'000'000'000'000'000);
        QTest::newRow("huge negative is held") << -1e300 << qint64(-9'000'000'000'000'000'000) << qint64(-9'000'000'000'000'000'000);
    }

    void rounding()
    {
        QFETCH(double, value);
        QFETCH(qint64, down);
        QFETCH(qint64, halfEven);
        QCOMPARE(qint64(roundDown(value)), down);
        QCOMPARE(qint64(roundHalfEven(value)), halfEven);
    }
};

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_number_text.moc"
