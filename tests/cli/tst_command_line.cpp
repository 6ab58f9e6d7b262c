// kv4730-cli's command line in-process: the list of commands that --help builds from the
// command table, and what reaches a command from its arguments.

#include "cli/command_table.h"
#include "cli/invocation.h"

#include <QRegularExpression>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void helpListsTheCommands();
    void invocation_data();
    void invocation();
};

// The list is laid out from the table: a synopsis that does not fit its column puts the
// summary on the next line, one longer than a line goes on below at the summary's column with
// whole options (help2man's manual page takes such lines for the command's paragraph), and a
// summary's second line keeps to the column.
void TestCommandLine::helpListsTheCommands()
{
    const ParsedCommandLine parsed = parseCommandLine({QStringLiteral("kv4730-cli"), QStringLiteral("--help")});
    QCOMPARE(parsed.exitCode, 0);
    const QString expected = QStringLiteral(
        "Commands:\n"
        "  read [--registers N]        one measurement query: the lux, or registers 0..N-1 (N 1-24)\n"
        "  watch [--interval MS] [--count N] [--csv] [--time local] [--format F] [--mqtt URL]\n"
        "                              [--mqtt-user USER] [--mqtt-password-file FILE]\n"
        "                              [--mqtt-cafile FILE] [--mqtt-queue N] [--ha-discovery]\n"
        "                              [--metrics ADDR]\n"
        "                              a query every MS ms (default 1000, at least 50): time, station, lux;\n"
        "                              Ctrl-C (or SIGTERM, SIGHUP) ends it with a summary on standard error;\n"
        "                              --format json or influx for programs, --mqtt and --metrics for the plant\n"
        "  get PARAM                   read a parameter: scale, mode, upload-interval, correction, or row 0-5\n"
        "  set PARAM VALUE             write a parameter (refused outside its range) and check the echo\n"
        "  address                     read the bus address (exactly one sensor may be on the line)\n"
        "  set-address OLD NEW         change the bus address (1-249), then query the new address\n"
        "  scan [--from A] [--to B]    query stations A..B (default 1-247) with a short time-out; a station\n"
        "                              that answers with an exception is listed with it and counts as found\n"
        "\n");
    QVERIFY2(parsed.output.contains(expected), qPrintable(parsed.output));
    // The column of the options' texts is as wide as the longest option needs.
    QVERIFY(parsed.output.contains(QRegularExpression(QStringLiteral("  command +read, watch, get, set, address, set-address or\\s+scan\\."))));
    // A command's own option names its command.
    QVERIFY(parsed.output.contains(QRegularExpression(QStringLiteral("--csv +watch: CSV with a header time,station,lux\\."))));
}

void TestCommandLine::invocation_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("registerValue");

    QTest::newRow("read --registers 3") << QStringList{"read", "--registers", "3"} << "read" << 1 << 0 << 0;
    // A scan asks each station once unless told otherwise.
    QTest::newRow("scan") << QStringList{"scan"} << "scan" << 0 << 0 << 0;
    QTest::newRow("scan --retries 2") << QStringList{"scan", "--retries", "2"} << "scan" << 2 << 0 << 0;
    QTest::newRow("get upload-interval") << QStringList{"get", "upload-interval"} << "get" << 1 << 2 << 0;
    // Entry 8 of the correction travels as its code 15; scale 0.2 as 0.2 × 10000.
    QTest::newRow("set correction 8") << QStringList{"set", "correction", "8"} << "set" << 1 << 3 << 15;
    QTest::newRow("set 0 0.2") << QStringList{"set", "0", "0.2"} << "set" << 1 << 0 << 2000;
    QTest::newRow("set 5 -- 7") << QStringList{"set", "5", "--", "7"} << "set" << 1 << 5 << 7;
}

void TestCommandLine::invocation()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, command);
    QFETCH(int, retries);
    QFETCH(int, row);
    QFETCH(int, registerValue);

    const ParsedCommandLine parsed = parseCommandLine(QStringList{QStringLiteral("kv4730-cli")} + arguments);
    QVERIFY2(parsed.invocation, qPrintable(parsed.error));
    const Invocation &inv = *parsed.invocation;
    QCOMPARE(inv.command->name, command);
    QCOMPARE(inv.retries, retries);
    QCOMPARE(inv.row, row);
    QCOMPARE(int(inv.registerValue), registerValue);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
