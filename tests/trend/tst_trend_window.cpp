// The trend in the window, on the fake serial control: what reaches it, where it sits, and
// that the window at start-up looks exactly as it does without it.

#include "app/trend_view.h"
#include "support/file_bytes.h"
#include "support/window_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace {

// 500 lux from station 1, as the reply to 01 03 00 00 00 01 84 0A.
const char *const kReply500 = "01 03 02 01 F4 B8 53";
// 700 lux, the same way.
const char *const kReply700 = "01 03 02 02 BC B8 95";

// What the window's backing store holds at rect of widget: the pixels last painted, where a
// grab() of the widget would paint it anew.
QImage shownPixels(QWidget *widget, const QRect &rect)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, rect.topLeft());
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The rectangle of every paint event that reaches a widget, in order.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }
};

} // namespace

class TestTrendWindow : public QObject
{
    Q_OBJECT

private slots:
    void hiddenAtStartUpAndTheWindowUnchanged()
    {
        WindowFixture f;
        TrendView *trend = f.window->findChild<TrendView *>();
        QVERIFY(trend);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QVERIFY(!trend->isVisible());
        const QImage with = f.window->grab().toImage();
        delete trend;
        const QImage without = f.window->grab().toImage();
        QCOMPARE(with.size(), QSize(919, 653));
        QVERIFY(with == without);
    }

    void sitsBelowTheLuxRowCoveringNoVisibleControl()
    {
        WindowFixture f;
        f.window->show();
        TrendView *trend = f.window->findChild<TrendView *>();
        QWidget *PictureShow = f.ui().PictureShow;
        QCOMPARE(trend->parentWidget(), PictureShow);
        QVERIFY(PictureShow->contentsRect().contains(trend->geometry()));
        int visibleOthers = 0;
        for (QWidget *child : PictureShow->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child == trend || !child->isVisibleTo(PictureShow) || !PictureShow->rect().intersects(child->geometry()))
                continue;
            ++visibleOthers;
            QVERIFY2(!child->geometry().intersects(trend->geometry()), qPrintable(child->objectName()));
        }
        // 光 照 度, the lux box and LX.
        QCOMPARE(visibleOthers, 3);
    }

    void readingsReachTheTrend_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("readings"); // entries of the ring
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("lux");
        QTest::addColumn<int>("station");

        QTest::newRow("01030201F4B853: 500 lux") << "0" << "1" << QByteArray(kReply500) << 1 << int(TrendEntry::Reading) << 500 << 1;
        QTest::newRow("010302FFFFB9F4: the error value, marked")
            << "0" << "1" << QByteArray("01 03 02 FF FF B9 F4") << 1 << int(TrendEntry::SensorError) << 65535 << 1;
        QTest::newRow("07030603E8FF9C0929: slot 0 of three, station 7")
            << "0" << "3" << QByteArray("07 03 06 03 E8 FF 9C 09 29 76 E5") << 1 << int(TrendEntry::Reading) << 1000 << 7;
        // Start register 2 fills slots 2 and 3: nothing goes into txtValue(0).
        QTest::newRow("01030401F40064: start 2 writes no lux")
            << "2" << "2" << QByteArray("01 03 04 01 F4 00 64 00 00") << 0 << 0 << 0 << 0;
    }

    void readingsReachTheTrend()
    {
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QByteArray, reply);
        QFETCH(int, readings);
        WindowFixture f;
        f.window->show();
        TrendView *trend = f.window->findChild<TrendView *>();
        f.ui().txtStartID->setText(start);
        f.ui().txtDataLength->setText(count);
        f.click(f.ui().comDoOnce);
        f.reply(reply.constData());
        QCOMPARE(trend->ring().size(), qsizetype(readings));
        QCOMPARE(trend->isVisible(), readings > 0);
        if (readings == 0)
            return;
        QTEST(int(trend->ring().newest().kind), "kind");
        QTEST(int(trend->ring().newest().lux), "lux");
        QTEST(int(trend->ring().newest().station), "station");
    }

    void missedReplyLeavesAGapAndUploadCounts()
    {
        WindowFixture f;
        TrendView *trend = f.window->findChild<TrendView *>();
        qint64 clock = 1'000'000;
        trend->setClock([&clock] { return clock += 50; });

        f.click(f.ui().comDoOnce);
        f.reply(kReply500);
        f.click(f.ui().comDoOnce); // no reply to this one
        f.click(f.ui().comDoOnce);
        f.reply(kReply500);
        // Active upload: 11-byte frames come unasked.
        f.click(f.ui().Command1);
        f.reply("01 03 06 02 58 00 00 00 00 00 00");
        QCOMPARE(trend->ring().size(), qsizetype(4));
        QCOMPARE(int(trend->ring().at(0).kind), int(TrendEntry::Reading));
        QCOMPARE(int(trend->ring().at(1).kind), int(TrendEntry::Gap));
        QCOMPARE(int(trend->ring().at(2).kind), int(TrendEntry::Reading));
        QCOMPARE(int(trend->ring().at(3).lux), 600);
        // The gap stands where the missed reply was found missed: when the next query went out.
        QVERIFY(trend->ring().at(0).atMs < trend->ring().at(1).atMs);
        QVERIFY(trend->ring().at(1).atMs < trend->ring().at(2).atMs);
        QVERIFY(f.prompter.boxes.isEmpty());
    }

    // Over a long span the plot is repainted once a second; the statistics row beside the lux
    // box is repainted on its own in between, so that it shows each reading long before the
    // next picture of the whole trend.
    void statisticsFollowEachReadingBetweenPictures()
    {
        WindowFixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        TrendView *trend = f.window->findChild<TrendView *>();
        PaintLog paints(trend);
        qint64 clock = 1'000'000;
        trend->setClock([&clock] { return clock; });
        f.click(f.ui().comDoOnce);
        f.reply(kReply500);
        clock += 9 * 60 * 1000; // within the ten minutes the trend keeps
        f.click(f.ui().comDoOnce);
        f.reply(kReply500);
        // The picture of the whole trend after a reading over that span.
        paints.rects.clear();
        QTRY_VERIFY(paints.rects.contains(trend->rect()));

        clock += 50;
        f.click(f.ui().comDoOnce);
        f.reply(kReply700);
        QCOMPARE(int(trend->ring().statistics().latest), 700);
        const QRect row = trend->statisticsRow();
        const QImage fresh = trend->grab(row).toImage().convertToFormat(QImage::Format_RGB32);
        paints.rects.clear(); // the grab paints too, into its own picture
        QTRY_COMPARE(shownPixels(trend, row), fresh);
        // Shown by a paint of the row alone, not by the next picture of the whole trend.
        QVERIFY(!paints.rects.isEmpty());
        QVERIFY2(row.contains(paints.rects.first()), "the row waited for the whole picture");
    }

    void exportThroughTheDialogSeam()
    {
        WindowFixture f;
        TrendView *trend = f.window->findChild<TrendView *>();
        f.click(f.ui().comDoOnce);
        f.reply(kReply500);
        const QString path = f.dir.filePath(QStringLiteral("readings.csv"));
        trend->setPathAsker([&path] { return path; });
        trend->exportThroughDialog();
        const QList<QByteArray> lines = fileBytes(path).split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QByteArray("time,station,lux\r"));
        QVERIFY2(lines[1].endsWith(",1,500\r"), lines[1].constData());
        QVERIFY(QDateTime::fromString(QString::fromLatin1(lines[1].left(29)), Qt::ISODateWithMs).isValid());

        // Cancelled: nothing written, nothing said.
        QVERIFY(QFile::remove(path));
        trend->setPathAsker([] { return QString(); });
        trend->exportThroughDialog();
        QVERIFY(!QFile::exists(path));
        QVERIFY(f.prompter.boxes.isEmpty());
    }

    void failedExportSaysSoAndKeepsTheReadings()
    {
        WindowFixture f;
        TrendView *trend = f.window->findChild<TrendView *>();
        f.click(f.ui().comDoOnce);
        f.reply(kReply500);
        const QString blocker = f.settingsPath(); // comm.set is a file, not a folder
        trend->setPathAsker([&blocker] { return blocker + QStringLiteral("/readings.csv"); });
        trend->exportThroughDialog();
        QCOMPARE(f.prompter.boxes.size(), 1);
        QVERIFY2(f.prompter.boxes[0].text.startsWith(QStringLiteral("导出CSV失败，原有文件未被改动：\n")),
                 qPrintable(f.prompter.boxes[0].text));
        QCOMPARE(trend->ring().size(), qsizetype(1));
        QCOMPARE(QFile(blocker).size(), qint64(8));
    }

    void rightClickOffersClearAndExport()
    {
        WindowFixture f;
        f.window->show();
        TrendView *trend = f.window->findChild<TrendView *>();
        f.click(f.ui().comDoOnce);
        f.reply(kReply500);
        QVERIFY(trend->isVisible());

        // The menu runs its own loop: read it and choose from inside that loop.
        QStringList texts;
        QList<bool> enabled;
        QTimer::singleShot(0, trend, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *action : menu->actions()) {
                texts << action->text();
                enabled << action->isEnabled();
            }
            menu->setActiveAction(menu->actions().at(0));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40), trend->mapToGlobal(QPoint(40, 40)));
        QApplication::sendEvent(trend, &event);
        QCOMPARE(texts, (QStringList{QStringLiteral("清除趋势"), QStringLiteral("导出CSV…")}));
        QCOMPARE(enabled, (QList<bool>{true, true}));
        QVERIFY(trend->ring().isEmpty());
    }

    void clearEmptiesTheRing()
    {
        WindowFixture f;
        TrendView *trend = f.window->findChild<TrendView *>();
        f.click(f.ui().comDoOnce);
        f.reply(kReply500);
        f.click(f.ui().comDoOnce);
        trend->clearTrend();
        QVERIFY(trend->ring().isEmpty());
        // The query in flight when the trend was cleared leaves no gap.
        f.click(f.ui().comDoOnce);
        f.reply(kReply500);
        QCOMPARE(trend->ring().size(), qsizetype(1));
    }
};

QTEST_MAIN(TestTrendWindow)
#include "tst_trend_window.moc"
