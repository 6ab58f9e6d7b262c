// Where comm.set and the COMn links live: beside a program run from a directory of its own,
// in the user's configuration directory for an installed one.

#include "serial/program_data_dir.h"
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
    QTest::addColumn<bool>("configHomeSet"); // XDG_CONFIG_HOME; otherwise only HOME says
    QTest::addColumn<QString>("expected");   // "@bin", "@config" or "@home" stand for those

    QTest::newRow("build tree") << false << true << "@bin";
    QTest::newRow("installed, XDG_CONFIG_HOME") << true << true << "@config/kv4730-tool";
    QTest::newRow("installed, HOME only") << true << false << "@home/.config/kv4730-tool";
}

void TestProgramDataDir::location()
{
    QFETCH(bool, installed);
    QFETCH(bool, configHomeSet);
    QFETCH(QString, expected);

    InstalledLayout layout;
    QVERIFY(layout.isValid());
    // The build tree: a program directory with no marker above it.
    QTemporaryDir buildTree;
    const QString bin = installed ? layout.binDir() : buildTree.path();
    const QString home = layout.root() + QStringLiteral("/home");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    if (!configHomeSet)
        qunsetenv("XDG_CONFIG_HOME");

    const QString dir = programDataDir(bin);
    const bool isInstalled = isInstalledLayout(bin);
    qputenv("HOME", oldHome);

    QCOMPARE(isInstalled, installed);
    expected.replace(QStringLiteral("@bin"), bin)
        .replace(QStringLiteral("@config"), layout.configHome())
        .replace(QStringLiteral("@home"), home);
    QCOMPARE(dir, expected);
    // Asking makes nothing: the first save does.
    QVERIFY(!QFileInfo::exists(layout.configHome()));
    QVERIFY(!QFileInfo::exists(home));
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
