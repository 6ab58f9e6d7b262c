#include "ico_file.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTest>

namespace {

// A picture whose every pixel differs from its neighbours', with partial transparency: a
// reader that mixed up rows, sizes or alpha would not give it back.
QImage pattern(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, qRgba(x * 255 / size, y * 255 / size, (x + y) % 256, (x * 7 + y) % 256));
    }
    return image;
}

} // namespace

class TestWindowsIcon : public QObject
{
    Q_OBJECT

private slots:
    void readsBack_data();
    void readsBack();
    void refusesWhatNoEntryHolds();
};

void TestWindowsIcon::readsBack_data()
{
    QTest::addColumn<QList<int>>("sizes");
    // Explorer's sizes, as the program's icon has them; 256 is written as a width byte of 0.
    QTest::newRow("16") << QList<int>{16};
    QTest::newRow("256") << QList<int>{256};
    QTest::newRow("16 20 24 32 40 48 64 256") << QList<int>{16, 20, 24, 32, 40, 48, 64, 256};
}

void TestWindowsIcon::readsBack()
{
    QFETCH(QList<int>, sizes);
    QList<QImage> pictures;
    for (int size : sizes)
        pictures += pattern(size);
    QByteArray bytes = icoFile(pictures);

    // The icon directory: reserved 0, type 1 (icon), the count; then one entry of 16 bytes each.
    QCOMPARE(bytes.left(6), QByteArray::fromHex("00000100") + char(sizes.size()) + char(0));
    for (qsizetype i = 0; i < sizes.size(); ++i)
        QCOMPARE(quint8(bytes.at(6 + 16 * i)), quint8(sizes[i] & 0xff));

    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    QCOMPARE(reader.imageCount(), int(sizes.size()));
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        QVERIFY(reader.jumpToImage(int(i)));
        const QImage read = reader.read();
        QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(read.convertToFormat(QImage::Format_ARGB32), pictures[i]);
    }
}

void TestWindowsIcon::refusesWhatNoEntryHolds()
{
    QVERIFY(icoFile({pattern(257)}).isEmpty());
    QVERIFY(icoFile({pattern(16), QImage()}).isEmpty());
}

QTEST_GUILESS_MAIN(TestWindowsIcon)
#include "tst_windows_icon.moc"
