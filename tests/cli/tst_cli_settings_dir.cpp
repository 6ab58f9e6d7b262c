// kv4730-cli installed, with no usable configuration directory: it says so, reads no comm.set
// from wherever a relative name would point, and needs --port and --baud.

#include "cli_process.h"
#include "support/env_value.h"
#include "support/installed_layout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs the installed program with HOME and XDG_CONFIG_HOME unset or relative, and checks its exit
// code and what it prints. Each data row pairs an environment with arguments; the test body
// installs the program, plants settings files where the relative names would lead, moves into that
// directory and runs it there. Exit 2 goes with a missing --port or --baud, exit 3 with both given
// and a port that does not exist.
class TestCliSettingsDir : public QObject
{
    Q_OBJECT

private slots:
    void withoutSettingsDirectory_data();
    void withoutSettingsDirectory();
};

void TestCliSettingsDir::withoutSettingsDirectory_data()
{
    QTest::addColumn<QByteArray>("configHome"); // XDG_CONFIG_HOME; "<unset>": not set
    QTest::addColumn<QByteArray>("home");       // HOME
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says"); // in its error line

    const QStringList both{"--port", "/nonexistent/ttyUSB9", "--baud", "9600", "read"};
    // With both given it gets as far as the port, which does not exist.
    QTest::newRow("HOME unset: read") << QByteArray("<unset>") << QByteArray("<unset>") << QStringList{"read"} << 2
                                      << "give --port";
    // One of the two is not enough, and the message is the same whichever is missing: here --port
    // is given and the error still says "give --port".
    QTest::newRow("HOME unset: --port only")
        << QByteArray("<unset>") << QByteArray("<unset>") << QStringList{"--port", "/nonexistent/ttyUSB9", "read"} << 2
        << "give --port";
    QTest::newRow("HOME unset: --baud only") << QByteArray("<unset>") << QByteArray("<unset>")
                                             << QStringList{"--baud", "9600", "read"} << 2 << "give --port";
    QTest::newRow("HOME unset: --port and --baud") << QByteArray("<unset>") << QByteArray("<unset>") << both << 3
                                                   << "does not exist";
    QTest::newRow("HOME relative, XDG_CONFIG_HOME relative: read")
        << QByteArray("config") << QByteArray("home") << QStringList{"read"} << 2 << "give --port";
    QTest::newRow("HOME relative, XDG_CONFIG_HOME relative: --port and --baud")
        << QByteArray("config") << QByteArray("home") << both << 3 << "does not exist";
}

void TestCliSettingsDir::withoutSettingsDirectory()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, home);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, says);

    InstalledLayout layout;
    QVERIFY(layout.isValid());
    const QString program = layout.install(cliProgram());
    QVERIFY(!program.isEmpty());
    // What a relative name would find from the working directory, and what "//.config" would.
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    // XDG_CONFIG_HOME "config" leads to the first directory, HOME "home" to the second. Both hold
    // a comm.set, yet plain read must still exit 2.
    for (const QString &dir : {QStringLiteral("config/kv4730-tool"), QStringLiteral("home/.config/kv4730-tool")}) {
        QVERIFY(QDir(cwd.path()).mkpath(dir));
        QFile planted(cwd.filePath(dir + QStringLiteral("/comm.set")));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("5,19200\r\n");
    }
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd.path()));
    CliRun run;
    {
        const EnvValue xdg("XDG_CONFIG_HOME", configHome);
        const EnvValue homeValue("HOME", home);
        run = runCli(arguments, program);
    }
    // Moved back before the checks, since a failing QVERIFY or QCOMPARE returns at once and would
    // leave the next rows in a temporary directory that is already removed.
    QVERIFY(QDir::setCurrent(oldCwd));

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    const QStringList lines = QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts);
    // The count comes first so that lines[0] and lines[1] exist: the notice, then the error.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("kv4730-cli: no settings directory")), run.err.constData());
    QVERIFY2(lines[1].contains(says), run.err.constData());
    QCOMPARE(run.out, QByteArray());
}

QTEST_GUILESS_MAIN(TestCliSettingsDir)
#include "tst_cli_settings_dir.moc"
