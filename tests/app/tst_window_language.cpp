// The window's language: which one the locale and --lang choose, and the window in English,
// every text translated and within its control, at the places of the Chinese window.

#include "language/window_language.h"
#include "support/window_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>

namespace {

bool hasChinese(const QString &text)
{
    // The first range takes in the Chinese characters and their punctuation, the second the
    // full-width forms, so a forgotten full-width colon is found as well. The pattern is static so
    // that it is compiled once for the many calls.
    static const QRegularExpression han(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(han);
}

// The width a control leaves its text: a button's frame and margins, a group box's title
// between its indent and the frame's end.
int textRoom(QWidget *widget)
{
    if (qobject_cast<QAbstractButton *>(widget))
        return widget->width() - 8;
    if (qobject_cast<QGroupBox *>(widget))
        return widget->width() - 12;
    // Whatever is neither a button nor a group box is taken for a label without a check, so pass
    // only widgets that texted() returned.
    return static_cast<QLabel *>(widget)->contentsRect().width();
}

// A widget of any other kind gives an empty text, which texted() also uses to leave out controls
// without one.
QString shownText(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        return group->title();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    return {};
}

// Collects the buttons, group boxes and labels that have a text and are not hidden. Visibility is
// asked relative to the window, so the answer does not depend on the window itself being on
// screen.
QList<QWidget *> texted(QWidget *window)
{
    QList<QWidget *> all;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if ((qobject_cast<QAbstractButton *>(w) || qobject_cast<QGroupBox *>(w) || qobject_cast<QLabel *>(w))
            && w->isVisibleTo(window) && !shownText(w).isEmpty())
            all.append(w);
    }
    return all;
}

} // namespace

// The environment and name tests only ask which language is chosen. The window tests install one
// on the application, which all tests here share, so they end with the source language installed;
// windows are built after the language they are to show.
class TestWindowLanguage : public QObject
{
    Q_OBJECT

private slots:
    void fromEnvironment_data()
    {
        QTest::addColumn<QStringList>("variables");
        // False stands for every result other than English, so these rows do not tell which other
        // one came out.
        QTest::addColumn<bool>("english");

        QTest::newRow("nothing set") << QStringList{} << false;
        QTest::newRow("LANG=C") << QStringList{"LANG=C"} << false;
        QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"} << false;
        QTest::newRow("LANG=POSIX") << QStringList{"LANG=POSIX"} << false;
        QTest::newRow("LANG=en_US.UTF-8") << QStringList{"LANG=en_US.UTF-8"} << true;
        // The language alone is enough, without a country or an encoding.
        QTest::newRow("LANG=en") << QStringList{"LANG=en"} << true;
        QTest::newRow("LANG=en_GB") << QStringList{"LANG=en_GB"} << true;
        QTest::newRow("LANG=zh_CN.UTF-8") << QStringList{"LANG=zh_CN.UTF-8"} << false;
        QTest::newRow("LANG=de_DE.UTF-8: a language not spoken") << QStringList{"LANG=de_DE.UTF-8"} << false;
        QTest::newRow("LC_MESSAGES before LANG") << QStringList{"LC_MESSAGES=en_US.UTF-8", "LANG=zh_CN.UTF-8"} << true;
        QTest::newRow("LC_ALL before LC_MESSAGES") << QStringList{"LC_ALL=zh_CN.UTF-8", "LC_MESSAGES=en_US.UTF-8"} << false;
        QTest::newRow("LC_ALL=C over LANG=en_US") << QStringList{"LC_ALL=C", "LANG=en_US.UTF-8"} << false;
        QTest::newRow("LANGUAGE=en over LANG=zh_CN") << QStringList{"LANGUAGE=en", "LANG=zh_CN.UTF-8"} << true;
        // The list is tried from left to right: German is not spoken and is passed over, then
        // English is taken.
        QTest::newRow("LANGUAGE=de:en: the first spoken") << QStringList{"LANGUAGE=de:en", "LANG=zh_CN.UTF-8"} << true;
        // Chinese stands first and is spoken, so neither the English after it nor the English
        // locale counts.
        QTest::newRow("LANGUAGE=zh_CN:en") << QStringList{"LANGUAGE=zh_CN:en", "LANG=en_US.UTF-8"} << false;
        QTest::newRow("LANGUAGE=fr: then the locale") << QStringList{"LANGUAGE=fr", "LANG=en_US.UTF-8"} << true;
        // The C locale shows no translation, whatever LANGUAGE asks.
        QTest::newRow("LANGUAGE=en under LANG=C") << QStringList{"LANGUAGE=en", "LANG=C"} << false;
        // With no locale set at all, LANGUAGE is ignored just as it is under LANG=C.
        QTest::newRow("LANGUAGE=en, no locale") << QStringList{"LANGUAGE=en"} << false;
        QTest::newRow("LANG=en-GB, as a UI language is written") << QStringList{"LANG=en-GB"} << true;
        QTest::newRow("LANG=en_US@euro") << QStringList{"LANG=en_US.ISO-8859-15@euro"} << true;
        // The language part must be "en" as a whole; beginning with it is not enough.
        QTest::newRow("LANG=eng: not a locale of English") << QStringList{"LANG=eng"} << false;
    }

    void fromEnvironment()
    {
        QFETCH(QStringList, variables);
        QFETCH(bool, english);
        // Starts empty and is not a copy of the process's own, so the locale of the machine that
        // runs the test has no influence.
        QProcessEnvironment environment;
        // Each entry is split at its first equals sign: "LANG=en_US.UTF-8" gives the name LANG and
        // the value en_US.UTF-8.
        for (const QString &variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        QCOMPARE(languageFromEnvironment(environment) == QStringLiteral("en"), english);
    }

    void fromName()
    {
        // The order counts in this comparison: Chinese, the source language, comes first.
        QCOMPARE(windowLanguages(), (QStringList{QStringLiteral("zh"), QStringLiteral("en")}));
        QCOMPARE(languageFromName(QStringLiteral("en")), QStringLiteral("en"));
        QCOMPARE(languageFromName(QStringLiteral("zh")), QStringLiteral("zh"));
        // Names are matched exactly, case included. An unknown or empty name gives no language
        // instead of falling back to Chinese, so a caller can tell a bad name from a good one.
        QCOMPARE(languageFromName(QStringLiteral("EN")), std::nullopt);
        QCOMPARE(languageFromName(QStringLiteral("fr")), std::nullopt);
        QCOMPARE(languageFromName(QString()), std::nullopt);
    }

    // Every text of the window in English, each within the control the Chinese one fills; the
    // controls where they were.
    void englishWindowFitsTheChineseGeometry()
    {
        // Keyed by object name. Widgets without a name all share the empty key and overwrite one
        // another, which is why the comparison further down skips them.
        QMap<QString, QRect> chinese;
        {
            // Built before English is installed, and gone again before the English window comes;
            // only the rectangles are kept.
            WindowFixture f;
            for (QWidget *w : f.window->findChildren<QWidget *>())
                chinese.insert(w->objectName(), w->geometry());
        }
        QVERIFY(installWindowLanguage(QStringLiteral("en")));
        WindowFixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QCOMPARE(f.window->size(), QSize(919, 653));
        QVERIFY(f.window->windowTitle().startsWith(QStringLiteral("KV4730 Light Sensor Tool-")));
        const QList<QWidget *> widgets = texted(f.window.get());
        // Guards the loop below, which would pass without checking anything if no widget were
        // found.
        QVERIFY(widgets.size() > 40);
        for (QWidget *w : widgets) {
            const QString text = shownText(w);
            // The object name and the text go into the failure message, since the loop runs over
            // many controls and the line alone would not tell which one failed.
            QVERIFY2(!hasChinese(text), qPrintable(w->objectName() + QStringLiteral(": ") + text));
            QVERIFY2(!hasChinese(w->toolTip()), qPrintable(w->objectName() + QStringLiteral(": ") + w->toolTip()));
            // Measured in the control's own font, as controls may differ in theirs.
            const int needed = QFontMetrics(w->font()).horizontalAdvance(text);
            QVERIFY2(needed <= textRoom(w),
                     qPrintable(QStringLiteral("%1 \"%2\" needs %3 px of %4").arg(w->objectName(), text).arg(needed).arg(textRoom(w))));
        }
        for (QWidget *w : f.window->findChildren<QWidget *>()) {
            // Names beginning with "qt_" belong to parts that Qt makes inside its own widgets, not
            // to the window's design, so their places are left out.
            if (chinese.contains(w->objectName()) && !w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"))
                QVERIFY2(w->geometry() == chinese.value(w->objectName()), qPrintable(w->objectName()));
        }

        // A refused entry is reported in English too.
        f.ui().txtStationID->setText(QStringLiteral("x"));
        // The "x" is no number, so the command is refused with a box. Its text is made while the
        // program runs and not when the window is built, so this checks a translation that the
        // loops above cannot see.
        f.click(f.ui().comDoOnce);
        QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("The device address you entered is not valid!")});
        // The application outlives this test, so the source language is put back for those that
        // follow.
        QVERIFY(installWindowLanguage(sourceLanguage()));
    }

    // Chinese is the window's own text: with it installed (Qt's own Chinese, nothing of ours),
    // and after English was, the window reads as it was written.
    void chineseIsTheSource()
    {
        // English goes in first so that the next call has something to take out; any of it left
        // behind would show in the texts compared below.
        QVERIFY(installWindowLanguage(QStringLiteral("en")));
        QVERIFY(installWindowLanguage(sourceLanguage()));
        WindowFixture f;
        QCOMPARE(f.ui().comDoOnce->text(), QStringLiteral("单次"));
        QCOMPARE(f.ui().Label2_3->text(), QStringLiteral("值范围为：1-查询方式  2-主动上传"));
        QVERIFY(f.window->windowTitle().startsWith(QStringLiteral("KV4730光照度传感器工具软件-")));
        // Qt's own dialogs (the file dialog of the export) speak Chinese with it.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Save"), QStringLiteral("保存(&S)"));
    }

    void windowTextForAProgramThatQuotesIt()
    {
        // The language is passed in and the text looked up for this call alone, so one language
        // can be quoted while the window speaks another.
        QCOMPARE(windowText("frmMain", "值范围为：1-65000", QStringLiteral("en")), QStringLiteral("Range: 1-65000"));
        QCOMPARE(windowText("frmMain", "值范围为：1-65000", QStringLiteral("zh")), QStringLiteral("值范围为：1-65000"));
        // A text without a translation comes back unchanged and not empty, so the caller always
        // has something to show.
        QCOMPARE(windowText("frmMain", "no such text", QStringLiteral("en")), QStringLiteral("no such text"));
        // Nothing was installed on the application.
        QCOMPARE(QCoreApplication::translate("frmMain", "值范围为：1-65000"), QStringLiteral("值范围为：1-65000"));
    }
};

QTEST_MAIN(TestWindowLanguage)
#include "tst_window_language.moc"
