// kv4730-cli's command line in-process: the list of commands that --help builds from the
// command table, and what reaches a command from its arguments.

#include "cli/command_table.h"
#include "cli/command_line.h"

#include <QRegularExpression>
#include <QTest>

// Feeds argument lists to parseCommandLine() inside the test process, so no program is started and
// no port is opened. One test compares the command list in the --help text character for
// character; the two data-driven ones check the Invocation that comes out, or the error where the
// arguments are refused. A parse gives either an invocation or an error text, and the tests look
// at the first only after making sure it is there.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void helpListsTheCommands();
    void invocation_data();
    void invocation();
    void busOptions_data();
    void busOptions();
};

// The list is laid out from the table: a synopsis that does not fit its column puts the
// summary on the next line, one longer than a line goes on below at the summary's column with
// whole options (help2man's manual page takes such lines for the command's paragraph), and a
// summary's second line keeps to the column.
void TestCommandLine::helpListsTheCommands()
{
    // Help comes back as text in the result with exit code 0, so it can be compared here without
    // capturing standard output.
    const ParsedCommandLine parsed = parseCommandLine({QStringLiteral("kv4730-cli"), QStringLiteral("--help")});
    QCOMPARE(parsed.exitCode, 0);
    // Summaries start at column 30, counted from 0: "apply PROFILE [--dry-run]" is 25 characters,
    // with the indent of 2 it ends at 27 and its summary stays on the line. The synopsis of scan
    // is too long for that, so its summary begins on the next line. The empty line at the end
    // closes the list: a command added after scan fails the test as surely as a changed word, and
    // this text has to change along with the table.
    const QString expected = QStringLiteral(
        "Commands:\n"
        "  read [--registers N]        one measurement query: the lux, or registers 0..N-1 (N 1-24)\n"
        "  watch [--interval MS] [--count N] [--csv] [--time local] [--format F] [--mqtt URL]\n"
        "                              [--mqtt-user USER] [--mqtt-password-file FILE]\n"
        "                              [--mqtt-cafile FILE] [--mqtt-queue N] [--ha-discovery]\n"
        "                              [--ha-prefix PREFIX] [--influx-measurement NAME] [--tag KEY=VALUE]\n"
        "                              [--metrics ADDR]\n"
        "                              a round every MS ms (default 1000; 0: back to back), each station of\n"
        "                              --station LIST queried in turn: time, station, lux; a station that\n"
        "                              missed 3 rounds in a row is asked every 10th round until it answers;\n"
        "                              Ctrl-C (or SIGTERM, SIGHUP) ends it with a summary and the bus health\n"
        "                              on standard error; --format json or influx for programs, --mqtt and\n"
        "                              --metrics for the plant\n"
        "  get PARAM                   read a parameter: scale, mode, upload-interval, correction, or row 0-5\n"
        "  set PARAM VALUE             write a parameter (refused outside its range) and check the echo\n"
        "  params [--json]             read every parameter row in one request: name, value, register; --json:\n"
        "                              as a profile that apply takes (see docs/commissioning.md)\n"
        "  diff PROFILE                what apply PROFILE would change (\"scale 1.0000 -> 1.2500\"); exit 0\n"
        "                              when nothing would, 1 when something would\n"
        "  apply PROFILE [--dry-run]   write a profile: every value checked first (one out of range: nothing\n"
        "                              is sent, exit 2), then only the rows that differ, each echo checked,\n"
        "                              every row read back; prints what changed; a disagreeing echo or\n"
        "                              read-back exits 8, naming the rows already written\n"
        "  calibrate [--reference LUX] [--samples N] [--row scale|correction] [--tolerance PCT]\n"
        "                              [--record FILE] [--record-format csv|jsonl]\n"
        "                              against a reference meter: the mean of N readings, the factor of --row\n"
        "                              that makes it the reference (refused outside the row's range, exit 7),\n"
        "                              written and its echo checked, N readings again; a result outside\n"
        "                              the tolerance puts the old factor back and exits 9\n"
        "  commission [--addresses A-B] [--factory-address N] [--profile FILE] [--expect-lux MIN-MAX]\n"
        "                              [--record FILE] [--record-format csv|jsonl] [--dry-run]\n"
        "                              the production-line loop: wait for a sensor at the factory address,\n"
        "                              give it the next free address of A-B, apply --profile, read and check\n"
        "                              --expect-lux, add its record, OK or FAIL, wait until it is unplugged;\n"
        "                              goes on after the record's last address; Ctrl-C (or SIGTERM, SIGHUP)\n"
        "                              ends it with a summary\n"
        "  address                     read the bus address (exactly one sensor may be on the line)\n"
        "  set-address OLD NEW         change the bus address (1-249), then query the new address; refused\n"
        "                              where a sensor answers at NEW, or OLD or NEW give garbled bytes\n"
        "  scan [--from A] [--to B] [--bauds LIST] [--csv]\n"
        "                              query stations A..B (default 1-247) at each rate, each as long as the\n"
        "                              line's timing says: station, rate, lux; a station that answers with an\n"
        "                              exception is listed with it and counts as found; one that gives bytes\n"
        "                              but no valid reply is listed as garbled, its likely causes on standard\n"
        "                              error; the bus health at the end\n"
        "\n");
    // Only this block must match exactly; the help text before and after it is free to change. On
    // a failure the whole output is shown, to compare by eye.
    QVERIFY2(parsed.output.contains(expected), qPrintable(parsed.output));
    // The column of the options' texts is as wide as the longest option needs.
    QVERIFY(parsed.output.contains(QRegularExpression(QStringLiteral("  command +read, watch, get, set, params, diff, apply,\\s+calibrate, commission, address, set-address or\\s+scan\\."))));
    // A command's own option names its command, or the commands that share it.
    QVERIFY(parsed.output.contains(QRegularExpression(QStringLiteral("--registers <N> +read: print registers 0..N-1, N 1-24\\."))));
    // Where two commands share an option, both are named. The space and plus sign in the pattern
    // stand for one or more spaces, so the width of the option column does not matter.
    QVERIFY(parsed.output.contains(QRegularExpression(QStringLiteral("--csv +watch, scan: CSV with a header"))));
}

// Each row gives arguments and what the Invocation must hold for them. A row or register value
// that the command does not use is expected as 0, so a leftover from parsing would show.
void TestCommandLine::invocation_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("registerValue");

    // Retries default to 1 here, unlike for scan below. There is no column for the register count,
    // so the 3 itself is not checked, only that the command line is accepted.
    QTest::newRow("read --registers 3") << QStringList{"read", "--registers", "3"} << "read" << 1 << 0 << 0;
    // A scan asks each station once unless told otherwise.
    QTest::newRow("scan") << QStringList{"scan"} << "scan" << 0 << 0 << 0;
    // A number given by the user wins over the scan's own default of 0.
    QTest::newRow("scan --retries 2") << QStringList{"scan", "--retries", "2"} << "scan" << 2 << 0 << 0;
    // The parameter's name is turned into its row number, 2 for upload-interval.
    QTest::newRow("get upload-interval") << QStringList{"get", "upload-interval"} << "get" << 1 << 2 << 0;
    // Entry 8 of the correction travels as its code 15; scale 0.2 as 0.2 × 10000.
    QTest::newRow("set correction 8") << QStringList{"set", "correction", "8"} << "set" << 1 << 3 << 15;
    // A row can be given by number as well as by name, and its value is scaled all the same: 0.2 ×
    // 10000 = 2000.
    QTest::newRow("set 0 0.2") << QStringList{"set", "0", "0.2"} << "set" << 1 << 0 << 2000;
    // The -- ends the options and is not itself taken as the value: row 5 gets 7, unscaled.
    QTest::newRow("set 5 -- 7") << QStringList{"set", "5", "--", "7"} << "set" << 1 << 5 << 7;
}

// What the bus options bring to a command, and what they refuse.
void TestCommandLine::busOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // empty: accepted
    // Empty means that the option was not given: the parser leaves the list empty and puts no
    // default station or rate in it. The same holds for bauds.
    QTest::addColumn<QList<int>>("stations");
    QTest::addColumn<QList<int>>("bauds");
    QTest::addColumn<int>("intervalMs");
    using L = QList<int>;
    // A range includes both its ends, so 12-14 adds 12, 13 and 14 to the single stations before
    // it.
    QTest::newRow("watch --station 1,5,12-14") << QStringList{"watch", "--station", "1,5,12-14"} << "" << L{1, 5, 12, 13, 14} << L{} << 1000;
    QTest::newRow("watch --station 7") << QStringList{"watch", "--station", "7"} << "" << L{7} << L{} << 1000;
    QTest::newRow("watch --interval 0") << QStringList{"watch", "--interval", "0"} << "" << L{} << L{} << 0;
    // 0 is a value of its own and not the bottom of a range: it is accepted in the row above,
    // while 49 is refused. In a refused row the last three columns are fillers, since busOptions()
    // returns before comparing them.
    QTest::newRow("watch --interval 49") << QStringList{"watch", "--interval", "49"} << "--interval takes 0" << L{} << L{} << 0;
    // The list form that watch accepts is refused for read, which takes a single station.
    QTest::newRow("read --station 1,2") << QStringList{"read", "--station", "1,2"} << "--station takes a whole number" << L{} << L{} << 0;
    QTest::newRow("watch --station 3-1") << QStringList{"watch", "--station", "3-1"} << "runs backwards" << L{} << L{} << 0;
    // The word all stands for these four rates, in this order. The interval is 1000 for scan too,
    // as the default is filled in whatever the command.
    QTest::newRow("scan --bauds all") << QStringList{"scan", "--bauds", "all"} << "" << L{} << L{4800, 9600, 14400, 19200} << 1000;
    // A rate named outright may lie outside the four of all: 115200 is accepted, 12 in the next
    // row is not.
    QTest::newRow("scan --bauds 9600,115200") << QStringList{"scan", "--bauds", "9600,115200"} << "" << L{} << L{9600, 115200} << 1000;
    QTest::newRow("scan --bauds 12") << QStringList{"scan", "--bauds", "12"} << "--bauds takes all" << L{} << L{} << 0;
    // The value is valid here; it is the command that does not own the option. The error names the
    // command that does, or both where two share it, as with --csv below.
    QTest::newRow("read --bauds all") << QStringList{"read", "--bauds", "all"} << "--bauds belongs to scan" << L{} << L{} << 0;
    QTest::newRow("scan --csv") << QStringList{"scan", "--csv"} << "" << L{} << L{} << 1000;
    QTest::newRow("read --csv") << QStringList{"read", "--csv"} << "--csv belongs to watch and scan" << L{} << L{} << 0;
    QTest::newRow("read --stats-json x") << QStringList{"read", "--stats-json", "x"} << "--stats-json belongs to watch and scan" << L{} << L{} << 0;
    QTest::newRow("scan --adapter-latency 1001") << QStringList{"scan", "--adapter-latency", "1001"} << "--adapter-latency takes" << L{} << L{} << 0;
}

// Takes one of two paths by the error column: a refused row checks the message alone, an accepted
// one the three values.
void TestCommandLine::busOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QList<int>, stations);
    QFETCH(QList<int>, bauds);
    QFETCH(int, intervalMs);
    // The first element stands for the program's name, as in argv, so the row's own arguments
    // start at the second.
    const ParsedCommandLine parsed = parseCommandLine(QStringList{QStringLiteral("kv4730-cli")} + arguments);
    if (!error.isEmpty()) {
        // A refused command line must leave no invocation behind, or a caller could run a command
        // with arguments that were rejected.
        QVERIFY(!parsed.invocation);
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        return;
    }
    // Must stay ahead of the dereference below: on a failure it returns from the test and shows
    // the parser's own error.
    QVERIFY2(parsed.invocation, qPrintable(parsed.error));
    const Invocation &inv = *parsed.invocation;
    // Copied into a QList so that both sides of the comparison have the column's type. The order
    // of the stations counts as well as their values.
    QCOMPARE(QList<int>(inv.stations.begin(), inv.stations.end()), stations);
    QCOMPARE(QList<int>(inv.bauds.begin(), inv.bauds.end()), bauds);
    QCOMPARE(inv.intervalMs, intervalMs);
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
    // The invocation points to its command, and comparing the name keeps the rows independent of
    // the order of the table.
    QCOMPARE(inv.command->name, command);
    QCOMPARE(inv.retries, retries);
    QCOMPARE(inv.row, row);
    // The cast gives both sides the int type of the column, as QCOMPARE expects.
    QCOMPARE(int(inv.registerValue), registerValue);
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
