// params, diff and apply against the virtual sensor: a profile read from a sensor applies as it
// is, only the rows that differ are written, a faulty profile sends nothing, and a sensor lost
// half-way leaves the rows written named.

#include "cli_process.h"
#include "support/sensor_process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs the command line program as a process against a virtual sensor and judges it by its output,
// its exit code and the frames in the sensor's log. A test first calls startSensor, which makes
// the directory and the sensor that profileFile and run depend on; cleanup ends both after each
// data row. Profiles pass through profileFile into that directory and from there to diff or apply.
// The log is counted by writesSeen, which sends a read of its own, so a test that counts all
// frames has to allow for that one.
class TestCliProfile : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void paramsAppliesAsItIs();
    void applyWritesWhatDiffers_data();
    void applyWritesWhatDiffers();
    void refusedProfileSendsNothing_data();
    void refusedProfileSendsNothing();
    void unpluggedHalfWayNamesTheRowsWritten();

private:
    bool startSensor(const QStringList &arguments = {});
    QString profileFile(const QByteArray &json);
    CliRun run(const QStringList &arguments) const
    {
        return runCli(QStringList{"--port", m_sensor->linkPath(), "--baud", "9600"} + arguments);
    }
    // The writes the sensor heard until now: a read sent after them marks where the log is
    // complete, since the sensor handles frames in order.
    int writesSeen();
    // Reads sent by writesSeen since this sensor started. Earlier marks stay in the log, so the
    // newest one has arrived only when at least this many reads stand there.
    int m_marks = 0;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SensorProcess> m_sensor;
};

// Starts a sensor at 500 lux and 9600 baud, the rate run passes too, with the test's own arguments
// after these. It reports failure by its result because a QVERIFY in a helper leaves only the
// helper; the caller's QVERIFY is what ends the test.
bool TestCliProfile::startSensor(const QStringList &arguments)
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_sensor = std::make_unique<SensorProcess>(m_dir->path());
    // The new sensor begins a new log, so marks counted against an earlier one would leave
    // writesSeen waiting for reads that were never sent to it.
    m_marks = 0;
    const bool started = m_sensor->start(QStringList{"--lux", "500", "--baud", "9600"} + arguments) && m_sensor->keepLineOpen();
    if (!started)
        qWarning().noquote() << m_sensor->error();
    return started;
}

// Counts the frames to station 1 with function 06, the Modbus write of a single register. The
// result is -1 when the marking read fails or does not show in the log within 5 s, so a test that
// expects 0 writes fails then instead of passing on an incomplete log.
int TestCliProfile::writesSeen()
{
    if (run({"--retries", "5", "read"}).exitCode != 0)
        return -1;
    ++m_marks;
    if (!QTest::qWaitFor([this] { return m_sensor->log().count(" RX 01 03 00 00 00 01 ") >= m_marks; }, 5000))
        return -1;
    return int(m_sensor->log().count(" RX 01 06 "));
}

void TestCliProfile::cleanup()
{
    // The pointer is still null when a test fails before startSensor has made a sensor.
    if (QTest::currentTestFailed() && m_sensor)
        qWarning().noquote() << "sensor log:\n" << QString::fromUtf8(m_sensor->log());
    // The sensor was given the directory's path, so it ends before the directory is deleted.
    m_sensor.reset();
    m_dir.reset();
}

// Writes the profile under a new name at each call and returns its path, or an empty path when it
// could not be written in full. QFile closes on return, so the content is flushed before the
// program opens it. m_dir must exist, so startSensor comes first.
QString TestCliProfile::profileFile(const QByteArray &json)
{
    static int n = 0;
    const QString path = m_dir->filePath(QStringLiteral("profile%1.json").arg(++n));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return {};
    return path;
}

void TestCliProfile::paramsAppliesAsItIs()
{
    QVERIFY(startSensor());
    const CliRun lines = run({"params"});
    QCOMPARE(lines.exitCode, 0);
    // Each line holds the row, its value as shown and the number in the register: a scale of
    // 1.0000 is kept as 10000. The last two rows have no name and go by their number.
    QCOMPARE(lines.outLines(), (QStringList{"scale 1.0000 10000", "mode 1 1", "upload-interval 1 1", "correction 1000 1000",
                                            "4 1000 1000", "5 1000 1000"}));
    const CliRun json = run({"params", "--json"});
    QCOMPARE(json.exitCode, 0);
    const QString saved = profileFile(json.out);
    for (const char *command : {"diff", "apply"}) {
        const CliRun same = run({command, saved});
        QCOMPARE(same.exitCode, 0);
        QCOMPARE(same.outLines(), QStringList{"nothing to change"});
    }
    QCOMPARE(writesSeen(), 0);
}

void TestCliProfile::applyWritesWhatDiffers_data()
{
    // rows goes between the braces of the parameters object; changes are the lines that diff and
    // apply both have to print.
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("scale") << QByteArray(R"("scale": 1.25)") << QStringList{"scale 1.0000 -> 1.2500"};
    QTest::newRow("scale, mode unchanged, correction")
        << QByteArray(R"("scale": 0.2, "mode": 1, "correction": 900)")
        << QStringList{"scale 1.0000 -> 0.2000", "correction 1000 -> 900"};
    QTest::newRow("hidden rows by number") << QByteArray(R"("4": 999, "5": 1)") << QStringList{"4 1000 -> 999", "5 1000 -> 1"};
    QTest::newRow("correction 2 as its code") << QByteArray(R"("correction": 2)") << QStringList{"correction 1000 -> 13"};
    QTest::newRow("empty") << QByteArray() << QStringList{"nothing to change"};
}

void TestCliProfile::applyWritesWhatDiffers()
{
    QFETCH(QByteArray, rows);
    QFETCH(QStringList, changes);
    // Noise on every tenth frame: a write whose echo is hit is written again, which changes nothing.
    QVERIFY(startSensor({"--noise", "0.1", "--seed", "7"}));
    const QString profile = profileFile(R"({"format": "kv4730-profile", "version": 1, "parameters": {)" + rows + "}}");
    // The line "nothing to change" is itself one entry in changes, so its size cannot serve as the
    // number of writes here.
    const bool nothing = changes == QStringList{"nothing to change"};

    const CliRun diff = run({"--retries", "5", "diff", profile});
    // diff tells by its exit code whether the profile differs, 1 for yes and 0 for no. apply ends
    // with 0 in both cases.
    QCOMPARE(diff.exitCode, nothing ? 0 : 1);
    QCOMPARE(diff.outLines(), changes);
    const CliRun dry = run({"--retries", "5", "apply", "--dry-run", profile});
    QCOMPARE(dry.exitCode, 0);
    // Counted before the real apply, so a write sent by diff or by the dry run shows up here and
    // not among the wanted ones.
    QCOMPARE(writesSeen(), 0);

    const CliRun apply = run({"--retries", "5", "apply", profile});
    QCOMPARE(apply.exitCode, 0);
    QCOMPARE(apply.outLines(), changes);
    // Every row that differs once, more only where noise hit its echo.
    const int writes = writesSeen();
    // For two changed rows at least 2 writes are needed. With nothing to change the bound is 0,
    // which still catches the -1 of a failed count.
    QVERIFY2(writes >= (nothing ? 0 : changes.size()), qPrintable(QString::number(writes)));
    // Reads the sensor again, which shows that the values were stored and not only reported.
    const CliRun after = run({"--retries", "5", "diff", profile});
    QCOMPARE(after.exitCode, 0);
    QCOMPARE(after.outLines(), QStringList{"nothing to change"});
}

void TestCliProfile::refusedProfileSendsNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("named");

    const QByteArray head = R"({"format": "kv4730-profile", "version": 1, )";
    QTest::newRow("unknown key") << head + R"("parameters": {}, "station": 3})" << QStringList{"unknown key \"station\""};
    // Both faults must be named in one run, so the check may not stop at the first. The valid
    // scale beside them must not be written either.
    QTest::newRow("unknown row, and one out of range")
        << head + R"("parameters": {"scal": 1.5, "mode": 3, "scale": 1.25}})"
        << QStringList{"unknown parameter \"scal\"", "mode: 3 is outside the range 1-2"};
    QTest::newRow("too fine") << head + R"("parameters": {"scale": 1.23456}})" << QStringList{"at most 4 decimals"};
    QTest::newRow("text value") << head + R"("parameters": {"mode": "1"}})" << QStringList{"mode: the value must be a number"};
    QTest::newRow("version 2") << QByteArray(R"({"format": "kv4730-profile", "version": 2, "parameters": {}})")
                               << QStringList{"version 2 is not known"};
    QTest::newRow("no version") << QByteArray(R"({"format": "kv4730-profile", "parameters": {}})")
                                << QStringList{"\"version\" is missing"};
    QTest::newRow("not JSON") << QByteArray("scale=1.25") << QStringList{"not JSON"};
}

void TestCliProfile::refusedProfileSendsNothing()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, named);
    QVERIFY(startSensor());
    const QString profile = profileFile(json);
    // Both commands have to refuse with exit code 2, though diff would only read.
    for (const char *command : {"apply", "diff"}) {
        const CliRun refused = run({command, profile});
        QCOMPARE(refused.exitCode, 2);
        for (const QString &name : named)
            QVERIFY2(refused.err.contains(name.toUtf8()), refused.err.constData());
    }
    QCOMPARE(writesSeen(), 0);
    // The one frame is the read writesSeen has just sent, so this line must follow that call. The
    // refused runs did not even read the parameters.
    QCOMPARE(m_sensor->log().count(" RX "), 1);
}

void TestCliProfile::unpluggedHalfWayNamesTheRowsWritten()
{
    // The read of every row and the write of the scale reach the sensor; then it is gone.
    QVERIFY(startSensor({"--unplug", "1:2"}));
    const QString profile = profileFile(R"({"format": "kv4730-profile", "version": 1, "parameters": {"scale": 1.5, "mode": 2}})");
    const CliRun apply = run({"--timeout", "100", "apply", profile});
    QCOMPARE(apply.exitCode, 4);
    // Only the confirmed change is listed; the mode that got no reply appears in the error text
    // alone.
    QCOMPARE(apply.outLines(), QStringList{"scale 1.0000 -> 1.5000"});
    QVERIFY2(apply.err.contains("writing mode: no reply from station 1"), apply.err.constData());
    QVERIFY2(apply.err.contains("written before it: scale"), apply.err.constData());
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCliProfile)
#include "tst_cli_profile.moc"
