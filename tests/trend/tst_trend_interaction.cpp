// The trend as a plot to work with, on the offscreen platform: what the mouse does to the
// stretch of time and the values shown, the cursor's readout, the picture saved, and that
// the statistics row shows the lux box's value after every reading.

#include "language/window_language.h"
#include "modbus/crc16.h"
#include "support/file_bytes.h"
#include "support/widget_paint.h"
#include "support/recording_prompter.h"
#include "support/window_fixture.h"
#include "trend/trend_view.h"

#include <QImage>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Noon local time: twenty minutes on either side stay within the day.
const qint64 kStartMs = QDateTime(QDate(2026, 1, 1), QTime(12, 0)).toMSecsSinceEpoch();
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;

void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
           Qt::MouseButton button = Qt::NoButton)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void wheel(QWidget *w, QPoint at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// A trend of the window's size, standing alone, its clock under the test's hand.
struct Fixture
{
    Fixture()
    {
        view.setClock([this] { return clock; });
        view.resize(377, 225);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    // Readings every step for span, from lux "from" rising to "to".
    void readings(qint64 span, qint64 step, int from, int to)
    {
        const qint64 count = span / step;
        for (qint64 i = 0; i < count; ++i) {
            clock += step;
            view.reading(1, std::uint16_t(from + (to - from) * i / std::max<qint64>(count - 1, 1)));
        }
    }

    qint64 newest() const { return view.ring().newest().atMs; }
    QRect plot() const { return trendLayout(view.font(), view.rect()).plot; }

    RecordingPrompter prompter;
    TrendView view{prompter, [](const std::function<void()> &handler) { handler(); }};
    qint64 clock = kStartMs;
};

// Steps as text, run on a fixture: "wheel:+1@0.5" a wheel notch away from the operator at
// half the plot's width (negative: toward), "ctrl:+1@0.5" the same with Ctrl at half its
// height, "drag:+100" a drag 100 pixels to the right, "double" a double click, "span:1m",
// "span:10m", "span:all", "marker" a click on "跟随", "more" another minute of readings.
void run(Fixture &f, const QString &steps)
{
    const QRect plot = f.plot();
    for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
        const QString kind = step.section(u':', 0, 0);
        const QString arg = step.section(u':', 1);
        if (kind == u"wheel" || kind == u"ctrl") {
            const int notches = arg.section(u'@', 0, 0).toInt();
            const double share = arg.section(u'@', 1).toDouble();
            const QPoint at = kind == u"wheel" ? QPoint(plot.left() + int(share * (plot.width() - 1)), plot.center().y())
                                               : QPoint(plot.center().x(), plot.bottom() - int(share * plot.height()));
            wheel(&f.view, at, notches, kind == u"ctrl" ? Qt::ControlModifier : Qt::NoModifier);
        } else if (kind == u"drag") {
            const QPoint from = plot.center();
            const QPoint to = from + QPoint(arg.toInt(), 0);
            mouse(&f.view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            mouse(&f.view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
            mouse(&f.view, QEvent::MouseMove, to, Qt::LeftButton);
            mouse(&f.view, QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::LeftButton);
        } else if (kind == u"double") {
            mouse(&f.view, QEvent::MouseButtonPress, plot.center(), Qt::LeftButton, Qt::LeftButton);
            mouse(&f.view, QEvent::MouseButtonRelease, plot.center(), Qt::NoButton, Qt::LeftButton);
            mouse(&f.view, QEvent::MouseButtonDblClick, plot.center(), Qt::LeftButton, Qt::LeftButton);
            mouse(&f.view, QEvent::MouseButtonRelease, plot.center(), Qt::NoButton, Qt::LeftButton);
        } else if (kind == u"marker") {
            const QPoint at = followMarker(f.view.font(), f.view.rect()).center();
            mouse(&f.view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            mouse(&f.view, QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::LeftButton);
        } else if (kind == u"span") {
            f.view.setSpan(arg == u"1m" ? TrendSpan::OneMinute : arg == u"10m" ? TrendSpan::TenMinutes : TrendSpan::All);
        } else if (kind == u"more") {
            f.readings(kMinute, kSecond, 500, 500);
        }
    }
}

} // namespace

class TestTrendInteraction : public QObject
{
    Q_OBJECT

private slots:
    // After twenty minutes of readings a second apart: the steps, then the stretch of time
    // shown (its length, and where its right end stands from the newest reading, in seconds)
    // and whether it follows the newest. Figures hold to a twentieth of the span.
    void timeAxis_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("spanS");
        QTest::addColumn<double>("rightEndS"); // from the newest reading; earlier is negative
        QTest::addColumn<bool>("following");

        QTest::newRow("at rest: the last 10 min") << "" << 600.0 << 0.0 << true;
        QTest::newRow("wheel up at the right end: 4/5, held there") << "wheel:+1@1" << 480.0 << 0.0 << false;
        QTest::newRow("wheel up at the left end: 4/5, its left end kept") << "wheel:+1@0" << 480.0 << -120.0 << false;
        QTest::newRow("wheel up twice at the middle") << "wheel:+2@0.5" << 384.0 << -108.0 << false;
        QTest::newRow("wheel down at the middle: 5/4, up to the newest") << "wheel:-1@0.5" << 750.0 << 0.0 << false;
        QTest::newRow("wheel down far: never wider than the ring") << "wheel:-9@0.5" << 1200.0 << 0.0 << false;
        QTest::newRow("wheel up at the left end, then down at the right") << "wheel:+2@0 wheel:-2@1" << 600.0 << -216.0 << false;
        QTest::newRow("drag right a third: earlier readings") << "drag:+111" << 600.0 << -200.0 << false;
        QTest::newRow("drag left: never past the newest") << "drag:-300" << 600.0 << 0.0 << false;
        QTest::newRow("drag right far: never before the oldest") << "drag:+3000" << 600.0 << -600.0 << false;
        QTest::newRow("held while readings come") << "wheel:+1@1 more" << 480.0 << -60.0 << false;
        QTest::newRow("double click follows again") << "wheel:+1@0.5 drag:+50 double" << 600.0 << 0.0 << true;
        QTest::newRow("a click on 跟随 follows again") << "drag:+50 marker" << 600.0 << 0.0 << true;
        QTest::newRow("following goes on with the readings") << "more" << 600.0 << 0.0 << true;
        QTest::newRow("span 1 min") << "span:1m" << 60.0 << 0.0 << true;
        QTest::newRow("span all: the whole ring") << "span:all" << 1200.0 << 0.0 << true;
        QTest::newRow("a span chosen ends a zoom") << "wheel:+3@0.2 span:10m" << 600.0 << 0.0 << true;
    }

    void timeAxis()
    {
        QFETCH(QString, steps);
        QFETCH(double, spanS);
        QFETCH(double, rightEndS);
        QFETCH(bool, following);
        Fixture f;
        f.readings(20 * kMinute, kSecond, 100, 1100);
        run(f, steps);
        const TimeWindow w = f.view.shownWindow();
        const double span = double(w.toMs() - w.fromMs) / 1000;
        const double rightEnd = double(w.toMs() - f.newest()) / 1000;
        QVERIFY2(std::abs(span - spanS) <= spanS / 20, qPrintable(QString::number(span)));
        QVERIFY2(std::abs(rightEnd - rightEndS) <= spanS / 20, qPrintable(QString::number(rightEnd)));
        QCOMPARE(f.view.viewport().isFollowing(), following);
        // The readings shown are drawn: the view never leaves them all behind.
        QVERIFY(w.fromMs <= f.newest() && w.toMs() > f.view.ring().at(0).atMs);
    }

    // The same twenty minutes, rising from 100 to 1100 lx: the value axis fits what is in
    // view, or stays where the operator put it.
    void valueAxis_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<bool>("locked");

        QTest::newRow("the last 10 min: 600 to 1100 and a margin") << "" << 500.0 << 1200.0 << false;
        QTest::newRow("the last minute") << "span:1m" << 1040.0 << 1110.0 << false;
        QTest::newRow("all of it") << "span:all" << 0.0 << 1200.0 << false;
        QTest::newRow("dragged to the first minutes") << "span:1m drag:+330" << 990.0 << 1060.0 << false;
        QTest::newRow("ctrl + wheel up at the middle: 4/5 around it, locked") << "ctrl:+1@0.5" << 570.0 << 1130.0 << true;
        QTest::newRow("ctrl + wheel down at the bottom: widened above") << "ctrl:-1@0" << 500.0 << 1375.0 << true;
        QTest::newRow("locked, then a span: stays") << "ctrl:+1@0.5 span:1m" << 570.0 << 1130.0 << true;
    }

    void valueAxis()
    {
        QFETCH(QString, steps);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(bool, locked);
        Fixture f;
        f.readings(20 * kMinute, kSecond, 100, 1100);
        run(f, steps);
        const ValueScale v = f.view.shownValues();
        const double tolerance = (high - low) / 20;
        QVERIFY2(std::abs(v.low - low) <= tolerance && std::abs(v.high - high) <= tolerance,
                 qPrintable(QStringLiteral("%1 to %2").arg(v.low).arg(v.high)));
        QCOMPARE(f.view.viewport().valueLock().has_value(), locked);
    }

    void lockKeepsTheValueAxis()
    {
        Fixture f;
        f.readings(kMinute, kSecond, 500, 600);
        f.view.setValuesLocked(true);
        const ValueScale before = f.view.shownValues();
        f.readings(kMinute, kSecond, 2000, 3000);
        const ValueScale after = f.view.shownValues();
        QCOMPARE(after.low, before.low);
        QCOMPARE(after.high, before.high);
        f.view.setValuesLocked(false);
        QVERIFY(f.view.shownValues().high >= 3000);
    }

    // The cursor reads the reading nearest it where the line runs, and nothing in a gap.
    void readout_data()
    {
        QTest::addColumn<double>("share"); // of the plot's width
        QTest::addColumn<QString>("expected");

        // 12:00:00.250 + k s from station 7, k = 0..14 at 500 lx, 15..29 at 600 lx; no reply
        // from 30 s to 40 s; then 40..59 at 800 lx. The plot shows 60 s.
        QTest::newRow("near the left end") << 0.1 << "  500 lx  站号 7";
        QTest::newRow("a third in") << 0.35 << "  600 lx  站号 7";
        QTest::newRow("in the gap") << 0.58 << "无数据";
        QTest::newRow("after the gap") << 0.8 << "  800 lx  站号 7";
    }

    void readout()
    {
        QFETCH(double, share);
        QFETCH(QString, expected);
        Fixture f;
        f.view.setSpan(TrendSpan::OneMinute);
        f.clock = kStartMs + 250;
        for (int k = 0; k < 60; ++k) {
            f.view.querySent();
            if (k < 30 || k >= 40)
                f.view.reading(7, std::uint16_t(k < 15 ? 500 : k < 30 ? 600 : 800));
            f.clock += kSecond;
        }
        const TimeWindow w = f.view.shownWindow();
        QCOMPARE(w.msPerColumn * w.columns >= 59 * kSecond, true);
        const QRect plot = f.plot();
        const int x = plot.left() + int(share * (plot.width() - 1));
        mouse(&f.view, QEvent::MouseMove, QPoint(x, plot.center().y()), Qt::NoButton);
        const QString text = f.view.readout();
        QVERIFY2(text.endsWith(expected), qPrintable(text));
        if (expected.startsWith(u' ')) {
            // The reading's own time, to the millisecond.
            const QTime time = QTime::fromString(text.left(12), QStringLiteral("HH:mm:ss.zzz"));
            QVERIFY2(time.isValid() && time.msec() == 250, qPrintable(text));
        }
        mouse(&f.view, QEvent::Leave, QPoint(), Qt::NoButton);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&f.view, &leave);
        QVERIFY(f.view.readout().isEmpty());
    }

    void readoutInEnglish()
    {
        QVERIFY(installWindowLanguage(QStringLiteral("en")));
        const auto back = qScopeGuard([] { installWindowLanguage(sourceLanguage()); });
        Fixture f;
        f.readings(10 * kSecond, kSecond, 500, 500);
        mouse(&f.view, QEvent::MouseMove, f.plot().topRight() + QPoint(-1, 5), Qt::NoButton);
        QVERIFY2(f.view.readout().endsWith(QStringLiteral("  500 lx  station 1")), qPrintable(f.view.readout()));
        f.clock += 30 * kSecond;
        f.view.querySent();
        f.clock += 30 * kSecond;
        f.view.querySent();
        f.view.reading(1, 600);
        f.view.setSpan(TrendSpan::OneMinute);
        mouse(&f.view, QEvent::MouseMove, f.plot().center(), Qt::NoButton);
        QCOMPARE(f.view.readout(), QStringLiteral("No data"));
    }

    // Hover and pan repaint the trend's plot and nothing around it: not its statistics row,
    // not the observation window's frame.
    void hoverAndPanRepaintOnlyThePlot()
    {
        WindowFixture w;
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        TrendView *trend = w.window->findChild<TrendView *>();
        qint64 clock = kStartMs;
        trend->setClock([&clock] { return clock; });
        for (int i = 0; i < 100; ++i, clock += kSecond)
            trend->reading(1, std::uint16_t(500 + i));
        QTRY_VERIFY(trend->isVisible());
        QCoreApplication::processEvents();
        PaintLog trendPaints(trend);
        PaintLog framePaints(w.ui().PictureShow);
        PaintLog windowPaints(w.window.get());
        const QRect plot = trendLayout(trend->font(), trend->rect()).plot;
        for (int x : {plot.left() + 10, plot.center().x(), plot.right() - 10})
            mouse(trend, QEvent::MouseMove, QPoint(x, plot.center().y()), Qt::NoButton);
        mouse(trend, QEvent::MouseButtonPress, plot.center(), Qt::LeftButton, Qt::LeftButton);
        mouse(trend, QEvent::MouseMove, plot.center() + QPoint(40, 0), Qt::LeftButton);
        mouse(trend, QEvent::MouseButtonRelease, plot.center() + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
        QVERIFY(!trend->viewport().isFollowing());
        QTRY_VERIFY(!trendPaints.rects.isEmpty());
        QCoreApplication::processEvents();
        for (const QRect &r : std::as_const(trendPaints.rects))
            QVERIFY2(trend->plotRect().contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        QVERIFY(framePaints.rects.isEmpty());
        QVERIFY(windowPaints.rects.isEmpty());
    }

    // After each reading, on the screen: the row's latest is the lux box's value, painted in the
    // same pass as the box; the lowest and highest change with it when it is a new extreme.
    void statisticsRowShowsTheLuxBoxValue()
    {
        WindowFixture w;
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        TrendView *trend = w.window->findChild<TrendView *>();
        // 802, 804 beside each other (a new highest), 542 (a new lowest), 551, 803 and 700
        // (neither), the error value, 600.
        for (const int lux : {802, 804, 542, 551, 803, 700, 65535, 600}) {
            QByteArray reply = QByteArray::fromHex("010302") + char(lux >> 8) + char(lux & 0xFF);
            const std::uint16_t crc = crc16Modbus(std::span(reinterpret_cast<const std::uint8_t *>(reply.constData()),
                                                            std::size_t(reply.size())));
            reply += char(crc & 0xFF);
            reply += char(crc >> 8);
            w.click(w.ui().comDoOnce);
            w.comm.deliver(reply);
            const QString box = w.ui().txtValue_0->text();
            QCOMPARE(box, QString::number(lux));
            const TrendStatistics s = trend->ring().statistics();
            QCOMPARE(latestText(s), box);
            // What the screen holds once the pass that paints the box is done.
            QCoreApplication::processEvents();
            const QRect row = trend->statisticsRow();
            QImage fresh(row.size(), QImage::Format_RGB32);
            fresh.fill(w.ui().PictureShow->palette().color(QPalette::Window));
            {
                QPainter p(&fresh);
                p.setFont(trend->font());
                drawTrendStatistics(p, trend->rect(), trend->ring());
            }
            const QRect slot = trendLatestSlot(trend->font(), trend->rect(), s);
            QCOMPARE(shownPixels(trend, slot), fresh.copy(slot));
            // The lowest and highest shown are never passed by the latest.
            const QRect extremes(slot.right() + 1, row.top(), row.width() / 2, row.height());
            if (lux == 804 || lux == 542)
                QCOMPARE(shownPixels(trend, extremes), fresh.copy(extremes));
        }
        QCOMPARE(trend->ring().statistics().readings, qsizetype(7));
    }

    void pictureIsWrittenAndReadsBack()
    {
        Fixture f;
        f.readings(2 * kMinute, kSecond, 400, 900);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trend.png"));
        f.view.setPathAsker([&path] { return path; });
        f.view.savePictureThroughDialog();
        QVERIFY(f.prompter.boxes.isEmpty());
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), f.view.size() * f.view.devicePixelRatio());
        // Run again at QT_SCALE_FACTOR=2 by CTest: twice the view's pixels each way.
        if (qgetenv("QT_SCALE_FACTOR") == "2")
            QCOMPARE(image.size(), QSize(754, 450));
        // The picture is the plot's, without the cursor or the status line.
        QImage shown = f.view.picture().convertToFormat(QImage::Format_RGB32);
        shown.setDevicePixelRatio(1); // a PNG file keeps no ratio
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), shown);
        // Done is told in the plot, for two seconds.
        QCOMPARE(f.view.status(), QStringLiteral("已保存 trend.png"));
        QTRY_VERIFY_WITH_TIMEOUT(f.view.status().isEmpty(), 3000);

        // A save that fails says why in a box, and leaves what was there.
        const QString blocked = dir.filePath(QStringLiteral("trend.png/inside.png"));
        QVERIFY(!f.view.savePicture(blocked));
        QCOMPARE(f.prompter.boxes.size(), 1);
        QVERIFY(f.prompter.boxes[0].text.startsWith(QStringLiteral("保存图片失败，原有文件未被改动：\n")));
        QVERIFY(f.view.status().isEmpty());
        QCOMPARE(QImage(path).size(), image.size());
    }

    void csvExportTellsItIsDone()
    {
        Fixture f;
        f.readings(10 * kSecond, kSecond, 400, 900);
        QTemporaryDir dir;
        QVERIFY(f.view.exportCsv(dir.filePath(QStringLiteral("t.csv"))));
        QCOMPARE(f.view.status(), QStringLiteral("已导出 t.csv"));
    }
};

QTEST_MAIN(TestTrendInteraction)
#include "tst_trend_interaction.moc"
