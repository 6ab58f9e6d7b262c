// Where comm.set and the COMn links live: beside a program run from a directory of its own,
// in the user's configuration directory for an installed one.

#include "storage/program_data_dir.h"
#include "support/env_value.h"
#include "support/installed_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestProgramDataDir : public QObject
{
    Q_OBJECT

private slots:
    void location_data();
    void location();
    void installedIsTheToolsAppConfigLocation();
};

void TestProgramDataDir::location_data()
{
    QTest::addColumn<bool>("installed");
    // "@config" and "@home" stand for absolute paths of the test's own; "<unset>": not set.
    QTest::addColumn<QByteArray>("configHome"); // XDG_CONFIG_HOME
    QTest::addColumn<QByteArray>("home");       // HOME
    // "@bin", "@config" or "@home" stand for those; empty: no settings directory at all.
    QTest::addColumn<QString>("expected");

    QTest::newRow("build tree") << false << QByteArray("@config") << QByteArray("@home") << "@bin";
    QTest::newRow("build tree, HOME unset") << false << QByteArray("<unset>") << QByteArray("<unset>") << "@bin";
    QTest::newRow("installed, XDG_CONFIG_HOME") << true << QByteArray("@config") << QByteArray("@home")
                                                << "@config/kv4730-tool";
    QTest::newRow("installed, XDG_CONFIG_HOME, HOME unset")
        << true << QByteArray("@config") << QByteArray("<unset>") << "@config/kv4730-tool";
    QTest::newRow("installed, HOME only") << true << QByteArray("<unset>") << QByteArray("@home")
                                          << "@home/.config/kv4730-tool";
    QTest::newRow("installed, XDG_CONFIG_HOME empty") << true << QByteArray("") << QByteArray("@home")
                                                      << "@home/.config/kv4730-tool";
    // A relative value is not a place: the base-directory rules say to ignore it.
    QTest::newRow("installed, XDG_CONFIG_HOME relative")
        << true << QByteArray("config") << QByteArray("@home") << "@home/.config/kv4730-tool";
    QTest::newRow("installed, XDG_CONFIG_HOME ./relative")
        << true << QByteArray("./config") << QByteArray("@home") << "@home/.config/kv4730-tool";
    QTest::newRow("installed, HOME unset") << true << QByteArray("<unset>") << QByteArray("<unset>") << "";
    QTest::newRow("installed, HOME empty") << true << QByteArray("<unset>") << QByteArray("") << "";
    QTest::newRow("installed, HOME relative") << true << QByteArray("<unset>") << QByteArray("home") << "";
    QTest::newRow("installed, both relative") << true << QByteArray("config") << QByteArray("home") << "";
}

void TestProgramDataDir::location()
{
    QFETCH(bool, installed);
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);

    InstalledLayout layout;
    QVERIFY(layout.isValid());
    // The build tree: a program directory with no marker above it.
    QTemporaryDir buildTree;
    const QString bin = installed ? layout.binDir() : buildTree.path();
    const QString homePath = layout.root() + QStringLiteral("/home");
    // Relative values would be taken from here.
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(layout.root()));
    QString dir;
    QString reason;
    bool isInstalled = false;
    {
        const EnvValue xdg("XDG_CONFIG_HOME", configHome.replace("@config", QFile::encodeName(layout.configHome())));
        const EnvValue homeValue("HOME", home.replace("@home", QFile::encodeName(homePath)));
        dir = programDataDir(bin);
        reason = noProgramDataDirReason();
        isInstalled = isInstalledLayout(bin);
    }
    QVERIFY(QDir::setCurrent(cwd));

    QCOMPARE(isInstalled, installed);
    expected.replace(QStringLiteral("@bin"), bin)
        .replace(QStringLiteral("@config"), layout.configHome())
        .replace(QStringLiteral("@home"), homePath);
    QCOMPARE(dir, expected);
    // The reason names the variable that failed, for the one line the programs print.
    if (expected.isEmpty())
        QVERIFY2(reason.contains(QStringLiteral("HOME")), qPrintable(reason));
    // Asking makes nothing: the first save does.
    QVERIFY(!QFileInfo::exists(layout.configHome()));
    QVERIFY(!QFileInfo::exists(homePath));
    QCOMPARE(QDir(layout.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"bin", "share"}));
}

void TestProgramDataDir::installedIsTheToolsAppConfigLocation()
{
    InstalledLayout layout;
    QVERIFY(layout.isValid());
    const QString oldName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgramDataName));
    const QString appConfig = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QCoreApplication::setApplicationName(oldName);
    QCOMPARE(programDataDir(layout.binDir()), appConfig);
}

QTEST_GUILESS_MAIN(TestProgramDataDir)
#include "tst_program_data_dir.moc"
