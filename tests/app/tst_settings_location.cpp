// The window's settings in both layouts: beside the program in a directory of its own, in the
// user's configuration directory when installed. The program directory is never written to in
// the installed case, and the configuration directory only appears with the first save.

#include "app/main_window.h"
#include "serial/fake_comm_control.h"
#include "storage/program_data_dir.h"
#include "support/env_value.h"
#include "support/file_bytes.h"
#include "support/installed_layout.h"
#include "support/recording_prompter.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

// Hidden and system entries are listed too, so a stray file of whatever kind shows up. QDir sorts
// by name, which the comparisons with several names rely on. A directory that does not exist gives
// an empty list as well.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct Window
{
    // The settings directory is worked out from the program's directory at this moment, so the
    // environment a test wants must be set before it builds a Window.
    explicit Window(const QString &programDir)
        : window(std::make_unique<MainWindow>(comm, prompter, programDataDir(programDir)))
    {
    }

    Ui::frmMain &ui() { return window->ui(); }

    // These two stand before the window because members are built in this order and destroyed in
    // reverse: the window is handed both in its constructor and must go first.
    FakeCommControl comm;
    RecordingPrompter prompter;
    std::unique_ptr<MainWindow> window;
};

} // namespace

class TestSettingsLocation : public QObject
{
    Q_OBJECT

private slots:
    void savedAndReadBack_data();
    void savedAndReadBack();
    void tooltipsNameTheInstalledPortLinks();
    void failedSaveNamesThePathItTried();
    void withoutSettingsDirectoryNothingIsReadOrWritten_data();
    void withoutSettingsDirectoryNothingIsReadOrWritten();
};

void TestSettingsLocation::savedAndReadBack_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("build tree: beside the program") << false;
    QTest::newRow("installed: the user's configuration directory") << true;
}

void TestSettingsLocation::savedAndReadBack()
{
    QFETCH(bool, installed);
    // Set up in the build-tree case too, so that the test can show that the configuration
    // directory stays unmade there.
    InstalledLayout layout;
    QVERIFY(layout.isValid());
    QTemporaryDir buildTree;
    const QString programDir = installed ? layout.binDir() : buildTree.path();
    const QString settingsDir = installed ? layout.dataDir() : programDir;

    {
        // The block ends the first window before the file is read and the next window opens, so
        // what the second one shows can only come from the disk.
        Window first(programDir);
        // Opening the window must not make the configuration directory; only the save below may.
        QVERIFY(!QFileInfo::exists(layout.configHome()));
        // Entry 4 is COM5 and entry 3 of the rates is 19200, hence "5,19200" in the file.
        first.ui().Combo1->setCurrentIndex(4);
        first.ui().Combo2->setCurrentIndex(3);
        first.ui().cmdCom->click();
        QCOMPARE(first.prompter.texts(), QStringList{QStringLiteral("串口设置保存成功")});
    }
    QCOMPARE(fileBytes(settingsDir + QStringLiteral("/comm.set")), QByteArray("5,19200\r\n"));
    if (installed) {
        // The save left nothing beside the installed program, and in the configuration directory
        // just the one file, with no temporary one left over.
        QCOMPARE(entries(programDir), QStringList());
        QCOMPARE(entries(layout.dataDir()), QStringList{QStringLiteral("comm.set")});
    } else {
        QVERIFY(!QFileInfo::exists(layout.configHome()));
    }

    Window next(programDir);
    QCOMPARE(next.ui().Combo1->currentIndex(), 4);
    QCOMPARE(next.ui().Combo2->currentText(), QStringLiteral("19200"));
    QCOMPARE(int(next.comm.openedPort), 5);
    QCOMPARE(int(next.comm.openedBaud), 19200);
}

void TestSettingsLocation::tooltipsNameTheInstalledPortLinks()
{
    InstalledLayout layout;
    QVERIFY(layout.isValid());
    QVERIFY(QDir().mkpath(layout.dataDir()));
    // The link must exist before the window is built, since the tooltips are compared straight
    // after that.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), layout.dataDir() + QStringLiteral("/COM5")));
    // A link beside an installed program is not one of its ports.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), layout.binDir() + QStringLiteral("/COM6")));

    Window window(layout.binDir());
    // Entry 4 is COM5, whose link lies in the settings directory, so its tooltip is the link's
    // target.
    QCOMPARE(window.ui().Combo1->itemData(4, Qt::ToolTipRole).toString(), QStringLiteral("/dev/null"));
    // COM6 has a link only beside the program, so its tooltip is the serial device with the number
    // one lower, ttyS5, and not /dev/zero.
    QCOMPARE(window.ui().Combo1->itemData(5, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS5"));
}

void TestSettingsLocation::failedSaveNamesThePathItTried()
{
    InstalledLayout layout;
    QVERIFY(layout.isValid());
    // A configuration home that is a file: its directory cannot be made, for root as for anyone.
    QFile blocker(layout.configHome());
    // Opening for writing makes the file, and it stays there, empty, once closed.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Window window(layout.binDir());
    // A port has to be picked first, or the save would stop at the request for one and never try
    // the path.
    window.ui().Combo1->setCurrentIndex(3);
    window.ui().cmdCom->click();
    // The message shows the path with the platform's separators, so the expected text needs them
    // too.
    const QString path = QDir::toNativeSeparators(layout.dataDir() + QStringLiteral("/comm.set"));
    QCOMPARE(window.prompter.texts(), QStringList{QStringLiteral("串口设置保存失败：无法写入文件 ") + path});
    // A failed save does not fall back to the program's directory.
    QCOMPARE(entries(layout.binDir()), QStringList());
}

// In each row XDG_CONFIG_HOME is relative and HOME is unset, relative or empty, so neither yields
// an absolute directory for the settings.
void TestSettingsLocation::withoutSettingsDirectoryNothingIsReadOrWritten_data()
{
    QTest::addColumn<QByteArray>("configHome"); // XDG_CONFIG_HOME; "<unset>": not set
    QTest::addColumn<QByteArray>("home");       // HOME
    QTest::newRow("HOME unset, XDG_CONFIG_HOME relative") << QByteArray("config") << QByteArray("<unset>");
    QTest::newRow("HOME relative, XDG_CONFIG_HOME relative") << QByteArray("config") << QByteArray("home");
    QTest::newRow("HOME empty, XDG_CONFIG_HOME relative") << QByteArray("config") << QByteArray("");
}

void TestSettingsLocation::withoutSettingsDirectoryNothingIsReadOrWritten()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, home);

    InstalledLayout layout;
    QVERIFY(layout.isValid());
    // A working directory that holds what a relative name would find: settings and a port link.
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    QDir work(cwd.path());
    // These are the places the relative values would lead to from the working directory: "config"
    // directly, and "home" by way of its .config.
    for (const QString &dir : {QStringLiteral("config/kv4730-tool"), QStringLiteral("home/.config/kv4730-tool")}) {
        QVERIFY(work.mkpath(dir));
        QFile planted(work.filePath(dir + QStringLiteral("/comm.set")));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("5,19200\r\n");
    }
    // Were the working directory taken for the settings directory, COM5 would show this link's
    // target in its tooltip.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), work.filePath(QStringLiteral("COM5"))));
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd.path()));
    // The results are collected here and compared only after the old working directory is back. A
    // failed QCOMPARE returns at once and would otherwise leave the following tests in the wrong
    // directory.
    QStringList texts;
    int openedPort = -1;
    QString tooltip;
    {
        const EnvValue xdg("XDG_CONFIG_HOME", configHome);
        const EnvValue homeValue("HOME", home);
        Window window(layout.binDir());
        // As with no comm.set: no port stored, none opened.
        openedPort = window.comm.openedPort;
        tooltip = window.ui().Combo1->itemData(4, Qt::ToolTipRole).toString();
        window.ui().Combo1->setCurrentIndex(3);
        window.ui().cmdCom->click();
        texts = window.prompter.texts();
    }
    QVERIFY(QDir::setCurrent(oldCwd));

    // The planted files hold port 5, so zero shows that neither was read.
    QCOMPARE(openedPort, 0);
    // COM5 gets its plain device name, one number lower, and not the /dev/null of the planted
    // link.
    QCOMPARE(tooltip, QStringLiteral("/dev/ttyS4"));
    QCOMPARE(texts, QStringList{QStringLiteral("串口设置保存失败：没有设置目录（HOME 未设置或不是绝对路径）")});
    // The window tried to save COM4, entry 3; the planted file still holds port 5, so nothing was
    // written over it.
    QCOMPARE(fileBytes(work.filePath(QStringLiteral("config/kv4730-tool/comm.set"))), QByteArray("5,19200\r\n"));
    QCOMPARE(entries(work.filePath(QStringLiteral("config/kv4730-tool"))), QStringList{QStringLiteral("comm.set")});
    // No new name appeared in the working directory, so the save did not make a directory or a
    // file there either.
    QCOMPARE(entries(cwd.path()), (QStringList{QStringLiteral("COM5"), QStringLiteral("config"), QStringLiteral("home")}));
    QCOMPARE(entries(layout.binDir()), QStringList());
}

QTEST_MAIN(TestSettingsLocation)
#include "tst_settings_location.moc"
