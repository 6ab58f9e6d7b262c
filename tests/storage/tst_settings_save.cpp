// The save of comm.set: what it leaves in the directory beside the file. Its temporary file has
// one name of the program's own, and nothing else in the directory is ever touched.

#include "storage/settings_file.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Leftover = QStringLiteral(".comm.set.saving");

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestSettingsSave : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void operatorFilesSurvive_data();
    void operatorFilesSurvive();
    void aLeftoverOfAnInterruptedSaveGoes();
    void somethingElseUnderTheTemporaryNameStays_data();
    void somethingElseUnderTheTemporaryNameStays();
    void aSaveWhileAnotherRunsIsRefused();
    void aLinkedSettingsFileStaysALink();
    void theFilesModeIsKept();

private:
    QString settingsPath() const { return settingsFilePath(m_dir->path()); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsSave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(putFile(settingsPath(), "2,4800\r\n"));
}

void TestSettingsSave::operatorFilesSurvive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");

    // Copies the operator keeps, each holding a settings line as a save would write it: neither
    // name nor content may make one the program's own.
    for (const char *name : {"comm.set.backup", "comm.set.oldcfg", "comm.set.QxqpLm", "comm.set~", "comm.set.bak"})
        QTest::newRow(name) << QString::fromLatin1(name) << QByteArray("4,9600\r\n");
    QTest::newRow("comm.set.aBcDeF, empty") << "comm.set.aBcDeF" << QByteArray();
    QTest::newRow(".comm.set.saving.bak") << ".comm.set.saving.bak" << QByteArray("4,9600\r\n");
}

void TestSettingsSave::operatorFilesSurvive()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString copy = m_dir->filePath(name);
    QVERIFY(putFile(copy, content));

    QString error;
    QVERIFY2(writeSettingsFile(settingsPath(), 4, 19200, &error), qPrintable(error));
    QCOMPARE(fileBytes(settingsPath()), QByteArray("4,19200\r\n"));
    QCOMPARE(fileBytes(copy), content);
    QStringList expected{QStringLiteral("comm.set"), name};
    expected.sort();
    QCOMPARE(entries(m_dir->path()), expected);
}

void TestSettingsSave::aLeftoverOfAnInterruptedSaveGoes()
{
    // A save killed before its rename leaves a part of a line under the program's own name.
    QVERIFY(putFile(m_dir->filePath(Leftover), "4,96"));
    QString error;
    QVERIFY2(writeSettingsFile(settingsPath(), 4, 19200, &error), qPrintable(error));
    QCOMPARE(fileBytes(settingsPath()), QByteArray("4,19200\r\n"));
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("comm.set")});
}

void TestSettingsSave::somethingElseUnderTheTemporaryNameStays_data()
{
    QTest::addColumn<QString>("kind");
    // The program only ever makes a plain file under that name: anything else is not its own.
    QTest::newRow("directory") << "directory";
    QTest::newRow("link to a file") << "link to a file";
    QTest::newRow("link to nothing") << "link to nothing";
    QTest::newRow("fifo") << "fifo";
}

void TestSettingsSave::somethingElseUnderTheTemporaryNameStays()
{
    QFETCH(QString, kind);
    QDir dir(m_dir->path());
    const QString inTheWay = dir.filePath(Leftover);
    QVERIFY(dir.mkdir("elsewhere"));
    const QString target = dir.filePath("elsewhere/target");
    if (kind == "directory") {
        QVERIFY(dir.mkdir(Leftover));
        QVERIFY(putFile(inTheWay + "/inside", "kept"));
    } else if (kind == "link to a file") {
        QVERIFY(putFile(target, "kept"));
        QVERIFY(QFile::link(target, inTheWay));
    } else if (kind == "link to nothing") {
        QVERIFY(QFile::link(target, inTheWay));
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(inTheWay).constData(), 0600), 0);
    }
    const QStringList before = entries(m_dir->path());

    QString error;
    QVERIFY(!writeSettingsFile(settingsPath(), 4, 19200, &error));
    QVERIFY2(error.contains(Leftover), qPrintable(error));
    QCOMPARE(fileBytes(settingsPath()), QByteArray("2,4800\r\n"));
    QCOMPARE(entries(m_dir->path()), before);
    if (kind == "directory")
        QCOMPARE(fileBytes(inTheWay + "/inside"), QByteArray("kept"));
    if (kind == "link to a file")
        QCOMPARE(fileBytes(target), QByteArray("kept"));
    if (kind == "link to nothing")
        QVERIFY(!QFileInfo::exists(target));
    if (kind != "directory")
        QCOMPARE(entries(dir.filePath("elsewhere")), kind == "link to a file" ? QStringList{"target"} : QStringList());
}

void TestSettingsSave::aSaveWhileAnotherRunsIsRefused()
{
    // Another window saving in the same directory holds the directory's flock: sharing the one
    // temporary name, the two could install each other's unfinished file.
    const int dir = ::open(QFile::encodeName(m_dir->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(dir >= 0);
    QCOMPARE(::flock(dir, LOCK_EX | LOCK_NB), 0);
    QVERIFY(putFile(m_dir->filePath(Leftover), "4,9"));
    QString error;
    const bool saved = writeSettingsFile(settingsPath(), 4, 19200, &error);
    ::close(dir);

    QVERIFY(!saved);
    QVERIFY2(error.contains(QStringLiteral("another program")), qPrintable(error));
    QCOMPARE(fileBytes(settingsPath()), QByteArray("2,4800\r\n"));
    QCOMPARE(fileBytes(m_dir->filePath(Leftover)), QByteArray("4,9"));
    QVERIFY2(writeSettingsFile(settingsPath(), 4, 19200, &error), qPrintable(error));
}

void TestSettingsSave::aLinkedSettingsFileStaysALink()
{
    // The operator keeps the file elsewhere and links it in: the file there is replaced, the
    // link stays, and the temporary file is made beside the file it replaces.
    QDir dir(m_dir->path());
    QVERIFY(dir.mkdir("shared"));
    const QString real = dir.filePath("shared/line2.set");
    QVERIFY(putFile(real, "7,9600\r\n"));
    QVERIFY(QFile::remove(settingsPath()));
    QVERIFY(QFile::link("shared/line2.set", settingsPath()));

    QString error;
    QVERIFY2(writeSettingsFile(settingsPath(), 4, 19200, &error), qPrintable(error));
    QVERIFY(QFileInfo(settingsPath()).isSymLink());
    QCOMPARE(fileBytes(real), QByteArray("4,19200\r\n"));
    QCOMPARE(entries(m_dir->path()), (QStringList{"comm.set", "shared"}));
    QCOMPARE(entries(dir.filePath("shared")), QStringList{"line2.set"});
}

void TestSettingsSave::theFilesModeIsKept()
{
    // An operator who made the file private keeps it private across saves.
    QVERIFY(QFile::setPermissions(settingsPath(), QFile::ReadOwner | QFile::WriteOwner));
    QString error;
    QVERIFY2(writeSettingsFile(settingsPath(), 4, 19200, &error), qPrintable(error));
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(settingsPath()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
}

QTEST_GUILESS_MAIN(TestSettingsSave)
#include "tst_settings_save.moc"
