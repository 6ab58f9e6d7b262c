// calibrate and commission against the virtual sensor: a calibration that holds and one the
// sensor does not follow (put back), the production-line loop over a jig of sensors plugged in
// one after another, held against what the sensor says each was given, its restart, and its
// refusals of twins at the factory address and of a next address already taken.

#include "cli_process.h"
#include "support/sensor_process.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// Each test starts the virtual sensor, then runs the program against it. For the commission loop,
// the jig file says which sensor is plugged in, and the growing record file tells the test when
// the loop is done with it. The sensor's log then serves as the independent witness of what was
// written.
class TestCliCommission : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void calibrate_data();
    void calibrate();
    void commissionFiveSensors();
    void commissionRefuses_data();
    void commissionRefuses();
    void dryRunWritesNothing();
    void recordResumes_data();
    void recordResumes();
    void foreignRecordIsRefused();

private:
    bool startSensor(const QStringList &arguments);
    // Needs a sensor started by startSensor(), whose link it names.
    QStringList line() const { return {"--port", m_sensor->linkPath(), "--baud", "9600", "--retries", "3"}; }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void plug(int sensor);
    QStringList recordLines(const QString &name = QStringLiteral("record.csv")) const;
    // The loop as an operator runs it, until the test stops it as Ctrl-C would.
    void startCommission(const QStringList &arguments, const QString &record = QStringLiteral("record.csv"));
    // Gives the loop's exit code, or -1 if it has not ended within 10 s of the signal. The loop
    // must be running.
    int stopCommission();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SensorProcess> m_sensor;
    std::unique_ptr<QProcess> m_cli;
};

void TestCliCommission::init()
{
    // Qt Test calls this before each test function and each data row, so no jig, profile or record
    // file carries over from one row to the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

bool TestCliCommission::startSensor(const QStringList &arguments)
{
    // Kept in the member even when the start fails, so that the error below and the log in
    // cleanup() can still be read.
    m_sensor = std::make_unique<SensorProcess>(m_dir->path());
    const bool started = m_sensor->start(QStringList{"--lux", "500", "--baud", "9600"} + arguments) && m_sensor->keepLineOpen();
    if (!started)
        qWarning().noquote() << m_sensor->error();
    return started;
}

void TestCliCommission::cleanup()
{
    // Still running when a check failed before the test reached stopCommission().
    if (m_cli && m_cli->state() != QProcess::NotRunning) {
        m_cli->kill();
        m_cli->waitForFinished(3000);
    }
    if (QTest::currentTestFailed() && m_sensor)
        qWarning().noquote() << "sensor log:\n" << QString::fromUtf8(m_sensor->log());
    // Shows just what the test has not read yet, since reading takes the output out of the
    // process's buffer.
    if (QTest::currentTestFailed() && m_cli)
        qWarning().noquote() << "kv4730-cli:\n" << m_cli->readAllStandardOutput() << m_cli->readAllStandardError();
    // The program goes first, as it uses the sensor's line, and the directory last, as both have
    // files in it.
    m_cli.reset();
    m_sensor.reset();
    m_dir.reset();
}

// Puts the given sensor into the jig by rewriting the jig file with its number; 0 takes out the
// one that is there. The file is closed, and so flushed, on return.
void TestCliCommission::plug(int sensor)
{
    QFile jig(path("jig"));
    QVERIFY(jig.open(QIODevice::WriteOnly | QIODevice::Truncate));
    jig.write(QByteArray::number(sensor) + '\n');
}

// A file that does not exist yet gives an empty list, so a test can poll before the loop has
// created it. In a CSV record the header counts as a line: n records make n + 1 lines.
QStringList TestCliCommission::recordLines(const QString &name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void TestCliCommission::startCommission(const QStringList &arguments, const QString &record)
{
    // Replaces the process of an earlier start, so whatever that one printed has to be read before
    // this call.
    m_cli = std::make_unique<QProcess>();
    m_cli->start(cliProgram(), line() + QStringList{"commission", "--record", path(record)} + arguments);
    QVERIFY(m_cli->waitForStarted());
}

int TestCliCommission::stopCommission()
{
    ::kill(pid_t(m_cli->processId()), SIGINT);
    if (!m_cli->waitForFinished(10000))
        return -1;
    return m_cli->exitCode();
}

void TestCliCommission::calibrate_data()
{
    QTest::addColumn<QStringList>("sensor");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // For scale, the factor and its register, which holds the factor times 10000: 1.2 is 12000.
    QTest::addColumn<QString>("rowAfter"); // the row as params shows it after the run
    QTest::addColumn<QStringList>("before"); // a command run first

    const QStringList plain;
    // The sensor reads 500 lx, so the factor becomes 600 / 500 = 1.2.
    QTest::newRow("scale 500 -> 600 lx") << plain << QStringList{"--reference", "600"} << 0 << "scale 1.2000 12000" << QStringList();
    // The row starts at 1000, and 1000 * 400 / 500 = 800.
    QTest::newRow("correction 500 -> 400 lx") << plain << QStringList{"--reference", "400", "--row", "correction"} << 0
                                              << "correction 800 800" << QStringList();
    // The sensor is told to ignore parameter 0, the scale, so the reading stays at 500 lx. The run
    // must end with 9 and the old 10000 back in the register.
    QTest::newRow("scale without effect: put back") << QStringList{"--no-effect", "0"} << QStringList{"--reference", "600"}
                                                    << 9 << "scale 1.0000 10000" << QStringList();
    // The same for parameter 3, the correction, whose old value is 1000.
    QTest::newRow("correction without effect: put back")
        << QStringList{"--no-effect", "3"} << QStringList{"--reference", "400", "--row", "correction", "--samples", "3"} << 9
        << "correction 1000 1000" << QStringList();
    // 50000 / 500 = 100, which as a register value would be 1000000, more than 16 bits hold. The
    // scale has to stay as it was.
    QTest::newRow("scale 100: outside its range") << plain << QStringList{"--reference", "50000"} << 7 << "scale 1.0000 10000" << QStringList();
    // The set command run first leaves the row at 13, and the refused calibration must not change
    // that.
    QTest::newRow("correction holding a code: refused") << plain
                                                        << QStringList{"--reference", "400", "--row", "correction"} << 7
                                                        << "correction 13 13"
                                                        << QStringList{"set", "correction", "2"};
    // 1 % of 505 lx is 5.05 lx, more than the 5 lx to be corrected, yet the new scale is still
    // expected in the register.
    QTest::newRow("scale 500 -> 505 lx, 1 % tolerance")
        << plain << QStringList{"--reference", "505", "--tolerance", "1"} << 0 << "scale 1.0100 10100" << QStringList();
}

void TestCliCommission::calibrate()
{
    QFETCH(QStringList, sensor);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, rowAfter);
    QFETCH(QStringList, before);
    // Noise garbles about one reply in twenty. The three retries in line() cover that: four
    // garbled in a row would come about six times in a million. The seed keeps the noise
    // repeatable.
    QVERIFY(startSensor(sensor + QStringList{"--noise", "0.05", "--seed", "3"}));
    if (!before.isEmpty())
        QCOMPARE(runCli(line() + before).exitCode, 0);

    const CliRun calibrated = runCli(line() + QStringList{"calibrate", "--record", path("record.csv")} + arguments);
    QCOMPARE(calibrated.exitCode, exitCode);
    if (exitCode == 9)
        QVERIFY2(calibrated.err.contains("was written back"), calibrated.err.constData());
    // Read back in a run of its own, so the row comes from the sensor and not from what calibrate
    // says it did.
    const CliRun params = runCli(line() + QStringList{"params"});
    QVERIFY2(params.outLines().contains(rowAfter), params.out.constData());
    const QStringList record = recordLines();
    // The header and one line: a refused or failed calibration is recorded too.
    QCOMPARE(record.size(), 2);
    QVERIFY(record.at(1).contains(exitCode == 0 ? ",OK," : exitCode == 7 ? ",REFUSED," : ",FAIL,"));
}

// Passes six sensors through the jig, with the loop stopped and restarted before the sixth. The
// record is then compared, sensor by sensor, with the state the virtual sensor logged at each
// unplugging.
void TestCliCommission::commissionFiveSensors()
{
    // Noise hits replies now and then: a garbled one is asked again, and never taken for a twin.
    QVERIFY(startSensor({"--jig", path("jig"), "--noise", "0.02", "--seed", "11"}));
    QFile profile(path("profile.json"));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write(R"({"format": "kv4730-profile", "version": 1, "parameters": {"scale": 1.25, "upload-interval": 30}})");
    profile.close();
    // With the profile's scale of 1.25 the sensor's 500 lx reads 625, inside 600-650. Unscaled it
    // would fall outside, so an OK also shows that the scale took effect.
    const QStringList arguments{"--addresses", "10-49", "--profile", path("profile.json"), "--expect-lux", "600-650"};

    startCommission(arguments);
    for (int sensor = 1; sensor <= 6; ++sensor) {
        if (sensor == 6) {
            // Stopped and started again: the loop goes on after the last address given out.
            QCOMPARE(stopCommission(), 0);
            // Has to be read before the restart, which replaces the process and its output.
            QVERIFY2(m_cli->readAllStandardError().contains("5 done (10, 11, 12, 13, 14), 0 failed"), "summary");
            startCommission(arguments);
        }
        plug(sensor);
        // The new line shows that the loop has finished with this sensor; unplugging sooner could
        // cut its work short. The count runs on over the restart because the record is appended
        // to.
        QTRY_COMPARE_WITH_TIMEOUT(recordLines().size(), 1 + sensor, 10000);
        plug(0);
        // Waits for the log line, as the comparison below needs one for each sensor, in the order
        // they were plugged in.
        QTRY_VERIFY_WITH_TIMEOUT(m_sensor->log().contains(QStringLiteral("jig: sensor %1 unplugged").arg(sensor).toUtf8()), 10000);
    }
    QCOMPARE(stopCommission(), 0);

    // Each record as the sensor says it was left: its address and every parameter register.
    const QStringList record = recordLines();
    // The column numbers used below follow this header.
    QCOMPARE(record.first(), "time,kind,old_address,new_address,scale,mode,upload-interval,correction,4,5,lux,reference,outcome,failure");
    const QRegularExpression unplugged(R"(jig: sensor (\d) unplugged at address (\d+), parameters ([\d ]+))");
    auto given = unplugged.globalMatch(QString::fromUtf8(m_sensor->log()));
    for (int sensor = 1; sensor <= 6; ++sensor) {
        QVERIFY(given.hasNext());
        const QRegularExpressionMatch m = given.next();
        QCOMPARE(m.captured(1).toInt(), sensor);
        const QStringList fields = record.at(sensor).split(u',');
        QCOMPARE(fields.at(1), "commission");
        QCOMPARE(fields.at(2), "1");
        QCOMPARE(fields.at(3), m.captured(2));
        // Addresses go out in order from 10, so the sixth sensor gets 15 although a new process
        // served it.
        QCOMPARE(fields.at(3).toInt(), 9 + sensor);
        // Columns 4 to 9 are the six parameters in register order. The record gives scale as a
        // factor, the sensor's log as a register, so 1.2500 is turned into 12500, rounded because
        // the product is a floating-point number.
        QStringList registers = fields.mid(4, 6);
        registers[0] = QString::number(qRound(registers[0].toDouble() * 10000));
        QCOMPARE(registers.join(u' '), m.captured(3).trimmed());
        // 12500 and 30 come from the profile; the other four are not named in it.
        QCOMPARE(registers.join(u' '), "12500 1 30 1000 1000 1000");
        QCOMPARE(fields.at(10), "625");
        QCOMPARE(fields.at(12), "OK");
    }
}

void TestCliCommission::commissionRefuses_data()
{
    QTest::addColumn<QStringList>("sensor");
    QTest::addColumn<QString>("failure");

    QTest::newRow("twins at the factory address") << QStringList{"--stations", "1", "--twin", "1"}
                                                  << "more than one sensor answers at address 1";
    // 10 is the first address of the range, so it is the one the loop would give out next.
    QTest::newRow("the next address taken") << QStringList{"--stations", "1,10"} << "address 10 already answers";
}

void TestCliCommission::commissionRefuses()
{
    QFETCH(QStringList, sensor);
    QFETCH(QString, failure);
    QVERIFY(startSensor(sensor));
    startCommission({"--addresses", "10-49"});
    QTRY_COMPARE_WITH_TIMEOUT(recordLines().size(), 2, 10000);
    // The operator's stop does not hide the refusal: a run without one ends with 0.
    QCOMPARE(stopCommission(), 10);
    const QString line = recordLines().at(1);
    // Old address 1 followed by an empty new address: the refusal used up no address.
    QVERIFY2(line.contains(",1,,") && line.contains(",REFUSED,") && line.contains(failure), qPrintable(line));
    QVERIFY2(m_cli->readAllStandardOutput().startsWith("FAIL"), "the FAIL line");
    // Function 06 is Modbus's write of a single register, so nothing of that kind was sent to
    // station 1.
    QVERIFY(!m_sensor->log().contains(" RX 01 06 "));
}

void TestCliCommission::dryRunWritesNothing()
{
    QVERIFY(startSensor({"--jig", path("jig")}));
    QFile profile(path("profile.json"));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write(R"({"format": "kv4730-profile", "version": 1, "parameters": {"scale": 1.25}})");
    profile.close();
    plug(1);
    startCommission({"--addresses", "10-49", "--profile", path("profile.json"), "--dry-run"});
    // Peeks, so that the text stays in the buffer for the full comparison after the stop.
    QTRY_VERIFY_WITH_TIMEOUT(m_cli->peek(4096).contains("OK    at address 1"), 10000);
    QCOMPARE(stopCommission(), 0);
    // The lux is 500 and not 625, since the scale was announced but not written.
    QCOMPARE(QString::fromUtf8(m_cli->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"would give address 10 to the sensor at 1", "scale 1.0000 -> 1.2500 (dry run: not written)",
                          "OK    at address 1  lux 500"}));
    // startCommission() passes --record here too, yet a dry run must not create the file.
    QVERIFY(!QFile::exists(path("record.csv")));
    QVERIFY(!m_sensor->log().contains(" RX 01 06 "));
}

void TestCliCommission::recordResumes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("next");

    // Must match the program's own header, or the record is refused as in
    // foreignRecordIsRefused().
    const QByteArray header = "time,kind,old_address,new_address,scale,mode,upload-interval,correction,4,5,lux,reference,outcome,failure\n";
    // The last line breaks off inside its new address, where "1" may be the start of a longer
    // number. Just the whole line with 12 counts, so 13 is next.
    QTest::newRow("csv: 12, then a line cut short")
        << "record.csv"
        << header + "2026-12-31T09:41:12.204+08:00,commission,1,12,1.0000,1,1,1000,1000,1000,500,,OK,\n"
                    "2026-12-31T09:41:19.871+08:00,commission,1,1"
        << 13;
    // A failed sensor may already have its address, so 11 is used up. The refusal has no new
    // address, and the calibration's 30 is an old one, so neither moves the count and 12 is next.
    // The quoted comma must not shift the columns.
    QTest::newRow("csv: 11 failed, then a refusal, a calibration")
        << "record.csv"
        << header + "2026-12-31T09:41:12.204+08:00,commission,1,11,1.0000,1,1,1000,1000,1000,3,,FAIL,\"lux 3 outside 400-600, low\"\n"
                    "2026-12-31T09:41:19.871+08:00,commission,1,,,,,,,,,,REFUSED,address 12 already answers\n"
                    "2026-12-31T09:45:19.871+08:00,calibrate,30,,1.0000,1,1,1000,1000,1000,500,500,OK,\n"
        << 12;
    // The same rule in JSON lines, where the refusal's new address is null and there is no header.
    QTest::newRow("jsonl: 20, then a refusal")
        << "record.jsonl"
        << QByteArray(R"({"kind":"commission","old_address":1,"new_address":20,"outcome":"OK"})"
                      "\n"
                      R"({"kind":"commission","old_address":1,"new_address":null,"outcome":"REFUSED"})"
                      "\n")
        << 21;
    // 3 lies below 10-49, so the loop begins at 10 and not at 4.
    QTest::newRow("csv: below the range") << "record.csv"
                                          << header + "2026-12-31T09:41:12.204+08:00,commission,1,3,,,,,,,,,FAIL,x\n" << 10;
}

void TestCliCommission::recordResumes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, before);
    QFETCH(int, next);
    QVERIFY(startSensor({"--jig", path("jig")}));
    QFile record(path(name));
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write(before);
    record.close();

    startCommission({"--addresses", "10-49"}, name);
    plug(1);
    // A line cut short counts as a line but has no newline, hence the 2: two newlines, the cut
    // line and the new one make 4 lines. A file that ends in a newline gains just the new line.
    QTRY_COMPARE_WITH_TIMEOUT(recordLines(name).size(), int(before.count('\n')) + (before.endsWith('\n') ? 1 : 2), 10000);
    QCOMPARE(stopCommission(), 0);
    // What the file held is kept, and the new line starts on a line of its own.
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray after = record.readAll();
    QVERIFY(after.startsWith(before + (before.endsWith('\n') ? "" : "\n")));
    const QString last = recordLines(name).constLast();
    // A missing or null address reads as 0, which matches no expected value.
    const int given = name.endsWith(QLatin1String(".csv")) ? last.split(u',').at(3).toInt()
                                                           : QJsonDocument::fromJson(last.toUtf8()).object().value("new_address").toInt();
    QCOMPARE(given, next);
}

void TestCliCommission::foreignRecordIsRefused()
{
    QVERIFY(startSensor({"--jig", path("jig")}));
    QFile record(path("record.csv"));
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write("serial,address\nA1,10\n");
    record.close();
    // The program ends by itself here, so it is run to its end and not as a loop to be stopped.
    const CliRun refused = runCli(line() + QStringList{"commission", "--addresses", "10-49", "--record", path("record.csv")});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("is not a CSV record of this program"), refused.err.constData());
    // The refused file keeps its content. The extra parentheses stop the list's commas from
    // splitting the macro's arguments.
    QCOMPARE(recordLines(), (QStringList{"serial,address", "A1,10"}));
}

QTEST_GUILESS_MAIN(TestCliCommission)
#include "tst_cli_commission.moc"
