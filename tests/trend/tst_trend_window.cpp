// The trend in the window, on the fake serial control: what reaches it, where it sits, and
// that the window at start-up looks exactly as it does without it.

#include "language/window_language.h"
#include "trend/trend_view.h"
#include "support/file_bytes.h"
#include "support/widget_paint.h"
#include "support/window_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// 500 lux from station 1, as the reply to 01 03 00 00 00 01 84 0A.
const char *const kReply500 = "01 03 02 01 F4 B8 53";
// 700 lux, the same way.
const char *const kReply700 = "01 03 02 02 BC B8 95";

// lstat's file type and device number of path; the type is 0 when nothing is there.
struct NodeKind
{
    mode_t type = 0;
    dev_t device = 0;
    bool operator==(const NodeKind &) const = default;
};

NodeKind nodeKind(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {mode_t(st.st_mode & S_IFMT), S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? st.st_rdev : 0};
}

// Makes a node of the kind named at path: 0, or the errno of the call that failed.
int makeNode(const QString &kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const auto result = [](int r) { return r == 0 ? 0 : errno; };
    if (kind == u"regular file") {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("kept\n") == 5 ? 0 : EIO;
    }
    if (kind == u"FIFO")
        return result(::mkfifo(name.constData(), 0600));
    if (kind == u"character device") // a null device of the test's own, never /dev/null itself
        return result(::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)));
    if (kind == u"directory")
        return result(::mkdir(name.constData(), 0700));
    if (kind == u"socket") {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (std::size_t(name.size()) >= sizeof address.sun_path)
            return ENAMETOOLONG;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return errno;
        const int error = result(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address));
        ::close(fd);
        return error;
    }
    return EINVAL;
}

} // namespace

class TestTrendWindow : public QObject
{
    Q_OBJECT

private slots:
    void hiddenAtStartUpAndTheWindowUnchanged_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese") << QStringLiteral("zh");
        QTest::newRow("English") << QStringLiteral("en");
    }

    void hiddenAtStartUpAndTheWindowUnchanged()
    {
        QFETCH(QString, language);
        QVERIFY(installWindowLanguage(language));
        const auto back = qScopeGuard([] { installWindowLanguage(sourceLanguage()); });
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
            << "0" << "3" << QByteArray("07 03 06 03 E8 FF 9C 09 29 5D 45") << 1 << int(TrendEntry::Reading) << 1000 << 7;
        // Start register 2 fills slots 2 and 3: nothing goes into txtValue(0).
        QTest::newRow("01030401F40064: start 2 writes no lux")
            << "2" << "2" << QByteArray("01 03 04 01 F4 00 64 BB D6") << 0 << 0 << 0 << 0;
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
        f.reply("01 03 06 02 58 00 00 00 00 01 5A");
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
        // The window drawn afresh into a picture of its own: what the row must show.
        const QRect inWindow(trend->mapTo(f.window.get(), row.topLeft()), row.size());
        const QImage fresh = f.window->grab(inWindow).toImage().convertToFormat(QImage::Format_RGB32);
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

    // The export replaces a regular file (through a link, the file it names, and the link stays)
    // or makes a new one; any other node is refused before anything is written, so a FIFO, a
    // device or a socket is never replaced by a regular file.
    void exportOnlyOntoAFileOrANewName_data()
    {
        QTest::addColumn<QString>("kind");      // what stands at the name chosen, or "" for nothing
        QTest::addColumn<bool>("throughLink");  // the name chosen is a link to it
        QTest::addColumn<QString>("refusal");   // the reason in the box; "" when it is written

        QTest::newRow("new name") << "" << false << "";
        QTest::newRow("regular file") << "regular file" << false << "";
        QTest::newRow("link to a regular file") << "regular file" << true << "";
        QTest::newRow("link to a new name") << "" << true << "";
        QTest::newRow("FIFO") << "FIFO" << false << "a FIFO (named pipe), not a regular file";
        QTest::newRow("link to a FIFO") << "FIFO" << true << "a FIFO (named pipe), not a regular file";
        QTest::newRow("character device") << "character device" << false << "a character device, not a regular file";
        QTest::newRow("directory") << "directory" << false << "a directory, not a regular file";
        QTest::newRow("socket") << "socket" << false << "a socket, not a regular file";
    }

    void exportOnlyOntoAFileOrANewName()
    {
        QFETCH(QString, kind);
        QFETCH(bool, throughLink);
        QFETCH(QString, refusal);

        WindowFixture f;
        TrendView *trend = f.window->findChild<TrendView *>();
        f.click(f.ui().comDoOnce);
        f.reply(kReply500);
        const QString target = f.dir.filePath(QStringLiteral("target"));
        const QString chosen = throughLink ? f.dir.filePath(QStringLiteral("readings.csv")) : target;
        if (!kind.isEmpty()) {
            const int error = makeNode(kind, target);
            const QString why = QStringLiteral("cannot make a %1 here: %2").arg(kind, QString::fromLocal8Bit(std::strerror(error)));
            if (error == EPERM) // device nodes need root
                QSKIP(qPrintable(why));
            QVERIFY2(error == 0, qPrintable(why));
        }
        if (throughLink)
            QVERIFY(QFile::link(target, chosen));
        const NodeKind before = nodeKind(target);

        trend->setPathAsker([&chosen] { return chosen; });
        trend->exportThroughDialog();

        if (throughLink)
            QCOMPARE(nodeKind(chosen).type, mode_t(S_IFLNK));
        if (refusal.isEmpty()) {
            QVERIFY2(f.prompter.boxes.isEmpty(), qPrintable(f.prompter.texts().join(u'|')));
            QCOMPARE(nodeKind(target).type, mode_t(S_IFREG));
            QVERIFY(fileBytes(target).startsWith("time,station,lux\r\n"));
            return;
        }
        QCOMPARE(f.prompter.boxes.size(), 1);
        QCOMPARE(f.prompter.boxes[0].text, QStringLiteral("导出CSV失败，原有文件未被改动：\n%1\n%2").arg(chosen, refusal));
        QVERIFY(nodeKind(target) == before);
        QCOMPARE(trend->ring().size(), qsizetype(1));
        // Nothing was left beside it either.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden).size(),
                 qsizetype(throughLink ? 3 : 2));
    }

    void rightClickMenuOffersItsItems()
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
        QCOMPARE(texts, (QStringList{QStringLiteral("清除趋势"), QStringLiteral("导出CSV…"), QStringLiteral("保存图片…"),
                                     QString(), QStringLiteral("1分钟"), QStringLiteral("10分钟"), QStringLiteral("全部"),
                                     QString(), QStringLiteral("锁定纵轴")}));
        QCOMPARE(enabled, (QList<bool>{true, true, true, true, true, true, true, true, true}));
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
