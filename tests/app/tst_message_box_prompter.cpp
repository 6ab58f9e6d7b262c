// The program's real message boxes, on the offscreen platform. A timer finds the open box,
// notes what it shows and presses its OK button, as the operator would.

#include "app/message_box_prompter.h"
#include "app/window_dressing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(Prompter::Icon)
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace {

struct SeenBox
{
    bool found = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons standardButtons;
    int buttonCount = 0;
    Qt::TextFormat textFormat = Qt::AutoText;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget *parent = nullptr;
};

// Waits for the modal box on a timer, so that message() returns once OK is pressed. Should no
// box come within a few seconds, every box there is gets closed, and the test fails.
SeenBox showAndPressOk(const std::function<void()> &show)
{
    SeenBox seen;
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            timer.stop();
            seen = {true,           box->text(),       box->windowTitle(),   box->icon(), box->standardButtons(),
                    int(box->buttons().size()), box->textFormat(), box->windowModality(), box->parentWidget()};
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        } else if (++ticks > 500) {
            timer.stop();
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    box->reject();
            }
        }
    });
    timer.start(10);
    show();
    return seen;
}

} // namespace

class TestMessageBoxPrompter : public QObject
{
    Q_OBJECT

private slots:
    void box_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title"); // empty: the application's title
        QTest::addColumn<Prompter::Icon>("icon");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QMessageBox::Icon>("shownIcon");

        const QString app = applicationTitle();
        QTest::newRow("请选择端口") << QStringLiteral("请选择端口") << QString() << Prompter::Icon::None << app
                                    << QMessageBox::NoIcon;
        QTest::newRow("串口设置保存成功") << QStringLiteral("串口设置保存成功") << QStringLiteral("系统提示")
                                          << Prompter::Icon::None << QStringLiteral("系统提示") << QMessageBox::NoIcon;
        QTest::newRow("所选的串行端口已被其他设备所使用!")
            << QStringLiteral("所选的串行端口已被其他设备所使用!") << QStringLiteral("系统信息")
            << Prompter::Icon::Warning << QStringLiteral("系统信息") << QMessageBox::Warning;
        // A file path can hold anything; it is shown as typed, never taken for markup.
        QTest::newRow("path with <b>")
            << QStringLiteral("串口设置保存失败：无法写入文件 /home/<b>x</b>/comm.set") << QStringLiteral("系统信息")
            << Prompter::Icon::Warning << QStringLiteral("系统信息") << QMessageBox::Warning;
    }

    void box()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(Prompter::Icon, icon);
        QFETCH(QString, shownTitle);
        QFETCH(QMessageBox::Icon, shownIcon);

        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MessageBoxPrompter prompter(&window);
        const SeenBox seen = showAndPressOk([&] { prompter.message(text, title, icon); });

        QVERIFY2(seen.found, "no modal message box came up");
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.title, shownTitle);
        QCOMPARE(seen.icon, shownIcon);
        QCOMPARE(seen.standardButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(seen.buttonCount, 1);
        QCOMPARE(seen.textFormat, Qt::PlainText);
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        QCOMPARE(seen.parent, &window);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestMessageBoxPrompter)
#include "tst_message_box_prompter.moc"
