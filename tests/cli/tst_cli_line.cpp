// kv4730-cli's master on a line whose far end the test plays: scripted replies, good and bad,
// on a pseudo-terminal; and libmodbus as the sensor, an independent slave.

#include "cli_process.h"
#include "support/hex_bytes.h"
#include "support/libmodbus_server.h"
#include "support/pty_pair.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QSerialPort>
#include <QTest>

// Runs the command-line program as a child process on a pseudo-terminal and checks the bytes it
// sends, its output and its exit code. In the first group of tests the far end is scripted: Script
// answers request after request from a list, and a few tests drive PtyPair by hand where the
// timing or the start order matters. In the libmodbus group a LibmodbusServer answers instead, and
// its registers are read back after writes. Slots share no state, as each builds its own line and
// process. The exit codes expected are 3 for a busy port, 4 for silence, 5 for a malformed reply
// or an exception, 7 for a refused address change and 8 for a failed apply.
class TestCliLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // the two names must change together.
    void replyIsChecked_data();
    void replyIsChecked();
    void malformedReplyIsRetried();
    void exceptionIsNotRetried();
    void echoIsChecked_data();
    void echoIsChecked();
    void applyDisagreementNamesTheRows_data();
    void applyDisagreementNamesTheRows();
    void newAddressMustAnswer();
    void addressChangeRefused_data();
    void addressChangeRefused();
    void garbledAddressReadWarns();
    void staleBytesAreDiscarded();
    void restOfABadReplyIsDroppedBeforeTheRetry();
    void cutReplyWaitsForTheByteTimeout_data();
    void cutReplyWaitsForTheByteTimeout();
    void watchEndsWithTheLastFailure_data();
    void watchEndsWithTheLastFailure();
    void portInUse();

    // From here on the replies come from libmodbus, so framing and CRC are checked against an
    // implementation that shares no code with the scripted frames.
    void libmodbusCommands_data();
    void libmodbusCommands();
    void libmodbusWatch();
    void libmodbusWrite();
    void libmodbusException();
    void libmodbusScanListsExceptions();
    void libmodbusWatchOfExceptions();
};

namespace {

// Starts the program on the pty, answers each request it sends with the next reply (an
// empty one: no answer), and returns the finished run.
struct Script
{
    PtyPair pty;
    QProcess process;
    // Holds one request per scripted reply. A request sent after the last reply is not added here;
    // it shows only in the size of pty.received(), which is why several tests compare that size
    // too.
    QList<QByteArray> requests;

    // False means that the conversation broke down: no start, a request that did not come within 5
    // s, a failed write, or no end within 10 s. A non-zero exit code still gives true, and the
    // caller checks it. The replies must match the requests one for one, retries and probes
    // included, or the script waits for a request that never comes.
    bool play(const QStringList &arguments, const QList<QByteArray> &replies)
    {
        process.start(cliProgram(), QStringList{"--port", pty.slavePath(), "--baud", "9600"} + arguments);
        if (!process.waitForStarted())
            return false;
        // Count of request bytes already dealt with. The received bytes are never cleared, so
        // request n starts at 8 * n.
        qsizetype seen = 0;
        for (const QByteArray &reply : replies) {
            // The requests played here, a register read (03) or a single write (06), are 8 bytes:
            // station, function, two 16-bit fields and the CRC. A longer request would put the
            // slices out of step.
            if (!QTest::qWaitFor([&] { return pty.received().size() >= seen + 8; }, 5000))
                return false;
            requests.append(pty.received().mid(seen, 8));
            seen += 8;
            // For an empty reply nothing is written, and the loop goes on to wait for the next
            // request, which comes when the program's own time-out has passed.
            if (!reply.isEmpty() && !pty.write(reply))
                return false;
        }
        // QProcess returns false here if it has already noticed the end of the process, so no
        // event loop should be run between the last reply and this call.
        return process.waitForFinished(10000);
    }
};

} // namespace

void TestCliLine::replyIsChecked_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // A good reply has 7 bytes: station 01, function 03, byte count 02, the value 01 F4 = 500, and
    // the CRC, low byte first.
    QTest::newRow("01 03 02 01 F4 B8 53") << hexBytes("01 03 02 01 F4 B8 53") << 0 << "";
    // An exception has 5 bytes: the function comes back with its top bit set, 03 | 80 = 83,
    // followed by the code and the CRC. It ends with 5, as a malformed reply does, so the message
    // is what tells them apart.
    QTest::newRow("01 83 01 80 F0: ILLEGAL FUNCTION") << hexBytes("01 83 01 80 F0") << 5 << "exception 01 ILLEGAL FUNCTION";
    QTest::newRow("01 83 02 C0 F1: ILLEGAL DATA ADDRESS") << hexBytes("01 83 02 C0 F1") << 5 << "exception 02 ILLEGAL DATA ADDRESS";
    QTest::newRow("01 83 03 01 31: ILLEGAL DATA VALUE") << hexBytes("01 83 03 01 31") << 5 << "exception 03 ILLEGAL DATA VALUE";
    QTest::newRow("01 83 04 40 F3: SERVER DEVICE FAILURE") << hexBytes("01 83 04 40 F3") << 5 << "exception 04 SERVER DEVICE FAILURE";
    QTest::newRow("01 03 02 01 F4 B8 54: CRC") << hexBytes("01 03 02 01 F4 B8 54") << 5 << "CRC error";
    // Whole frames that answer something else (a late reply of another station, of another
    // request, an unasked frame) are dropped, and the reply is awaited past them.
    QTest::newRow("02 03 02 01 F4 FC 53: station") << hexBytes("02 03 02 01 F4 FC 53") << 4 << "a frame of station 2 came instead";
    QTest::newRow("01 04 02 01 F4 B9 27: function") << hexBytes("01 04 02 01 F4 B9 27") << 4 << "a frame of station 1 came instead";
    QTest::newRow("01 03 04 01 F4 00 00 BA 3D: byte count") << hexBytes("01 03 04 01 F4 00 00 BA 3D") << 4 << "a frame of station 1 came instead";
    // With a wrong CRC the frame can't be taken for another station's, so it is a malformed reply
    // (5) and not a dropped frame (4) as in the row 02 03 02 01 F4 FC 53.
    QTest::newRow("02 03 02 01 F4 FC 54: station, CRC") << hexBytes("02 03 02 01 F4 FC 54") << 5 << "CRC error (reply from station 2, not 1)";
    QTest::newRow("01 2B 02 01 F4 FC 53: function") << hexBytes("01 2B 02 01 F4 FC 53") << 5 << "function 2B in reply to function 03";
    QTest::newRow("01 03 02 01: ends early") << hexBytes("01 03 02 01") << 5 << "4 bytes where the reply has 7";
    // The first 7 bytes alone would pass as the good reply; the extra byte makes the whole of it
    // malformed.
    QTest::newRow("01 03 02 01 F4 B8 53 00: one byte more") << hexBytes("01 03 02 01 F4 B8 53 00") << 5 << "8 bytes where the reply has 7";
    QTest::newRow("no reply") << QByteArray() << 4 << "no reply from station 1 within 300 ms";
}

void TestCliLine::replyIsChecked()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    Script s;
    // With no retries one reply settles the run, so the exit code belongs to that reply alone.
    QVERIFY(s.play({"--timeout", "300", "--retries", "0", "read"}, {reply}));
    // Station 1, function 03, from register 0, one register.
    QCOMPARE(s.requests, QList<QByteArray>{hexBytes("01 03 00 00 00 01 84 0A")});
    QCOMPARE(s.process.exitCode(), exitCode);
    const QByteArray err = s.process.readAllStandardError();
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
    // A failed read must leave standard output empty, so that a caller who reads only that never
    // takes a bad value for a measurement.
    QCOMPARE(s.process.readAllStandardOutput(), exitCode == 0 ? QByteArray("500\n") : QByteArray());
}

void TestCliLine::malformedReplyIsRetried()
{
    Script s;
    // Two retries allow three requests in all. A bad CRC uses up the first, silence the second,
    // and the third gets the good reply; with one retry fewer the run would fail.
    QVERIFY(s.play({"--timeout", "300", "--retries", "2", "read"},
                   {hexBytes("01 03 02 01 F4 B8 54"), QByteArray(), hexBytes("01 03 02 01 F4 B8 53")}));
    QCOMPARE(s.requests.size(), 3);
    QCOMPARE(s.process.exitCode(), 0);
    QCOMPARE(s.process.readAllStandardOutput(), QByteArray("500\n"));
}

void TestCliLine::exceptionIsNotRetried()
{
    Script s;
    QVERIFY(s.play({"--timeout", "300", "--retries", "2", "get", "scale"}, {hexBytes("01 83 02 C0 F1")}));
    // get reads scale at register 0004, while set writes it at 0A04 (see echoIsChecked_data).
    QCOMPARE(s.requests, QList<QByteArray>{hexBytes("01 03 00 04 00 01 C5 CB")});
    QCOMPARE(s.process.exitCode(), 5);
    // Nothing more went out after the exception.
    QCOMPARE(s.pty.received().size(), 8);
}

void TestCliLine::echoIsChecked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArrayList>("before"); // replies to what goes before the write
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exitCode");

    // Scale goes out in steps of 0.0001: 1.5 is 15000 = 3A 98. The reply 3A 99 is 15001, one step
    // off.
    const QStringList scale{"set", "scale", "1.5"};
    // set-address first asks NEW (silent: free) and OLD (one sensor answers).
    const QStringList address{"--retries", "0", "set-address", "1", "5"};
    const QByteArrayList freeAndOne{QByteArray(), hexBytes("01 03 02 01 F4 B8 53")};
    QTest::newRow("01 06 0A 04 3A 98 D8 D9: the echo") << scale << QByteArrayList{} << hexBytes("01 06 0A 04 3A 98 D8 D9")
                                                      << hexBytes("01 06 0A 04 3A 98 D8 D9") << 0;
    QTest::newRow("01 06 0A 04 3A 99 19 19: another value") << scale << QByteArrayList{} << hexBytes("01 06 0A 04 3A 98 D8 D9")
                                                            << hexBytes("01 06 0A 04 3A 99 19 19") << 5;
    QTest::newRow("01 06 0A 05 3A 98 89 19: another register") << scale << QByteArrayList{} << hexBytes("01 06 0A 04 3A 98 D8 D9")
                                                               << hexBytes("01 06 0A 05 3A 98 89 19") << 5;
    QTest::newRow("01 06 0B 00 00 06 0B EC: another address") << address << freeAndOne << hexBytes("01 06 0B 00 00 05 4B ED")
                                                              << hexBytes("01 06 0B 00 00 06 0B EC") << 5;
}

void TestCliLine::echoIsChecked()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, exitCode);

    Script s;
    QVERIFY(s.play(QStringList{"--timeout", "300"} + arguments, before + QByteArrayList{reply}));
    // The write comes after the requests answered from before: index 0 for set scale, index 2 for
    // set-address.
    QCOMPARE(s.requests.at(before.size()), request);
    QCOMPARE(s.process.exitCode(), exitCode);
    const QByteArray err = s.process.readAllStandardError();
    // Both frames must be shown in full, so that the user can see which field differs.
    if (exitCode != 0)
        QVERIFY2(err.contains("the echo differs from the write: sent " + request.toHex(' ').toUpper() + ", received "
                              + reply.toHex(' ').toUpper()),
                 err.constData());
    // A mismatch sends nothing more: no query at the new address, no second write.
    QCOMPARE(s.pty.received().size(), 8 * (before.size() + 1));
}

void TestCliLine::applyDisagreementNamesTheRows_data()
{
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<QString>("failure");

    // Every row read (scale 1.0000), the write of scale 1.5000, every row read back.
    const QByteArray rows = hexBytes("01 03 0C 27 10 00 01 00 01 03 E8 03 E8 03 E8 4E 7E");
    const QByteArray echo = hexBytes("01 06 0A 04 3A 98 D8 D9");
    QTest::newRow("01 06 0A 04 3A 99 19 19: another value echoed")
        << QByteArrayList{rows, hexBytes("01 06 0A 04 3A 99 19 19")}
        << QStringLiteral("writing scale: the echo differs from the write: sent 01 06 0A 04 3A 98 D8 D9, received 01 06 0A "
                          "04 3A 99 19 19; no row was written before it");
    // The echo is right but the value did not stick, which only the read-back can show. The
    // message lists scale as written, since its write was accepted.
    QTest::newRow("01 03 0C 27 10 ...: the old scale read back")
        << QByteArrayList{rows, echo, rows}
        << QStringLiteral("scale reads back 1.0000, not 1.5000; written before it: scale");
}

void TestCliLine::applyDisagreementNamesTheRows()
{
    QFETCH(QByteArrayList, replies);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    QFile profile(dir.filePath("profile.json"));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    // Only scale leads to a write: the run has room for one write between the two reads, so mode 1
    // asks for none against these rows.
    profile.write(R"({"format": "kv4730-profile", "version": 1, "parameters": {"scale": 1.5, "mode": 1}})");
    // QFile buffers what is written; closing it puts the text on disk before the program opens the
    // profile.
    profile.close();

    Script s;
    QVERIFY(s.play({"--timeout", "300", "apply", profile.fileName()}, replies));
    // One request for all six registers, 0004 to 0009.
    QCOMPARE(s.requests.first(), hexBytes("01 03 00 04 00 06 84 09"));
    QCOMPARE(s.process.exitCode(), 8);
    const QByteArray err = s.process.readAllStandardError();
    QVERIFY2(err.contains(failure.toUtf8()), err.constData());
    // Nothing more after the disagreement.
    QCOMPARE(s.pty.received().size(), 8 * replies.size());
}

void TestCliLine::newAddressMustAnswer()
{
    Script s;
    // The four replies go to the probe of NEW (silent, so free), the probe of OLD, the write of 5
    // to register 0B00, echoed correctly, and the query at the new address, which stays silent.
    QVERIFY(s.play({"--timeout", "200", "--retries", "0", "set-address", "1", "5"},
                   {QByteArray(), hexBytes("01 03 02 01 F4 B8 53"), hexBytes("01 06 0B 00 00 05 4B ED"), QByteArray()}));
    QCOMPARE(s.requests.at(0), hexBytes("05 03 00 00 00 01 85 8E"));
    QCOMPARE(s.requests.at(1), hexBytes("01 03 00 00 00 01 84 0A"));
    QCOMPARE(s.requests.at(3), hexBytes("05 03 00 00 00 01 85 8E"));
    // The write was accepted, yet the run ends as a missing reply. The message has to say both, as
    // the sensor may by now be at the new address.
    QCOMPARE(s.process.exitCode(), 4);
    const QByteArray err = s.process.readAllStandardError();
    QVERIFY2(err.contains("took the address change") && err.contains("no reply from station 5"), err.constData());
}

// Two sensors at one address answer together and would both move; a new address that
// answers is taken. Nothing is written then.
void TestCliLine::addressChangeRefused_data()
{
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<QString>("message");
    // One reply only: when NEW answers, OLD is not asked. The OLD rows start with silence at NEW
    // to get past that first probe.
    QTest::newRow("NEW answers: 05 03 02 01 F4 49 93") << QByteArrayList{hexBytes("05 03 02 01 F4 49 93")}
                                                      << "station 5 already answers (another sensor has that address)";
    QTest::newRow("NEW garbled: 05 03 02 01 F4 49 94") << QByteArrayList{hexBytes("05 03 02 01 F4 49 94")}
                                                      << "station 5 already gives garbled bytes";
    QTest::newRow("OLD garbled: 01 03 02 01 F4 B8 54") << QByteArrayList{QByteArray(), hexBytes("01 03 02 01 F4 B8 54")}
                                                      << "station 1 gives garbled bytes (CRC error): more than one sensor";
    QTest::newRow("OLD garbled: 01 03 02") << QByteArrayList{QByteArray(), hexBytes("01 03 02")}
                                          << "station 1 gives garbled bytes (3 bytes where the reply has 7)";
}

void TestCliLine::addressChangeRefused()
{
    QFETCH(QByteArrayList, replies);
    QFETCH(QString, message);
    Script s;
    // The short byte time-out soon ends the reply cut after 3 bytes.
    QVERIFY(s.play({"--timeout", "200", "--byte-timeout", "100", "--retries", "0", "set-address", "1", "5"}, replies));
    QCOMPARE(s.process.exitCode(), 7);
    const QByteArray err = s.process.readAllStandardError();
    QVERIFY2(err.contains(("set-address refused: " + message).toUtf8()) && err.contains("nothing was written"), err.constData());
    // One or two probes, 8 or 16 bytes; a write would add 8 more.
    QCOMPARE(s.pty.received().size(), 8 * replies.size());
}

void TestCliLine::garbledAddressReadWarns()
{
    Script s;
    // Same frame as in the second run below except for the last CRC byte, 49 in place of 48, so
    // the warning hangs on the CRC alone.
    QVERIFY(s.play({"--timeout", "200", "--retries", "0", "address"}, {hexBytes("FA 25 02 01 00 57 49")}));
    QCOMPARE(s.process.exitCode(), 5);
    const QByteArray err = s.process.readAllStandardError();
    QVERIFY2(err.contains("the reply to the address read was garbled: more than one sensor is on the line"), err.constData());
    Script one;
    QVERIFY(one.play({"--timeout", "200", "--retries", "0", "address"}, {hexBytes("FA 25 02 01 00 57 48")}));
    QCOMPARE(one.process.exitCode(), 0);
    // The data bytes are 01 00 and the address is the first of them; read as one 16-bit value they
    // would give 256.
    QCOMPARE(one.process.readAllStandardOutput(), QByteArray("1\n"));
    QVERIFY(!one.process.readAllStandardError().contains("garbled"));
}

void TestCliLine::staleBytesAreDiscarded()
{
    // An unasked frame (the sensor's active upload) that waited on the line before the
    // program opened it is not the reply.
    PtyPair pty;
    QProcess process;
    // Written before the start, which Script can't do. The frame begins with station 1 and
    // function 03 like the true reply, but holds 6 data bytes with 100 in the first register, so
    // 500 in the output proves that it was not used.
    QVERIFY(pty.write(hexBytes("01 03 06 00 64 00 00 00 00 50 BD")));
    process.start(cliProgram(), {"--port", pty.slavePath(), "--baud", "9600", "--timeout", "300", "--retries", "0", "read"});
    QVERIFY(QTest::qWaitFor([&] { return pty.received().size() >= 8; }, 5000));
    QVERIFY(pty.write(hexBytes("01 03 02 01 F4 B8 53")));
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("500\n"));
}

void TestCliLine::restOfABadReplyIsDroppedBeforeTheRetry()
{
    // Another station's frame, as an adapter hands it over: two bytes, and the rest a latency
    // tick later. Its first byte already tells that it is not the reply; it is read to its end,
    // dropped, and the reply awaited past it, which does not come: the retry gets it.
    PtyPair pty;
    QProcess process;
    // One retry, as the first request is left without a reply of its own; -v writes the trace
    // lines checked at the end.
    process.start(cliProgram(), {"--port", pty.slavePath(), "--baud", "9600", "-v", "--timeout", "300", "--retries", "1", "read"});
    QVERIFY(QTest::qWaitFor([&] { return pty.received().size() >= 8; }, 5000));
    QVERIFY(pty.write(hexBytes("02 03")));
    // The adapter's latency timer: a pause in the far end's sending, not a wait for a result.
    QTest::qWait(30);
    // Still a single request: the program must not send its retry while the other frame is coming
    // in, or the two would meet on the line.
    QCOMPARE(pty.received().size(), 8);
    QVERIFY(pty.write(hexBytes("02 01 F4 FC 53")));
    // The second request comes once the 300 ms have run out. Only then is the good reply written,
    // so it can't be taken as the answer to the first.
    QVERIFY(QTest::qWaitFor([&] { return pty.received().size() >= 16; }, 5000));
    QVERIFY(pty.write(hexBytes("01 03 02 01 F4 B8 53")));
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("500\n"));
    const QByteArray err = process.readAllStandardError();
    // The two parts, 2 and 5 bytes, must show up as one dropped frame. Had the rest been left in
    // the buffer, it would have stood in front of the retry's reply.
    QVERIFY2(err.contains(" DROP 02 03 02 01 F4 FC 53\n"), err.constData());
    QVERIFY2(err.contains(" -- no reply within 300 ms\n"), err.constData());
    QVERIFY2(err.contains(" RX 01 03 02 01 F4 B8 53\n"), err.constData());
}

void TestCliLine::cutReplyWaitsForTheByteTimeout_data()
{
    QTest::addColumn<QStringList>("option");
    QTest::addColumn<int>("byteTimeoutMs");
    QTest::newRow("default") << QStringList{} << 500;
    QTest::newRow("--byte-timeout 200") << QStringList{"--byte-timeout", "200"} << 200;
}

void TestCliLine::cutReplyWaitsForTheByteTimeout()
{
    QFETCH(QStringList, option);
    QFETCH(int, byteTimeoutMs);

    // A pause within a reply is not its end: the reply is given up only after the byte
    // time-out, and a reply that ran into it counts as malformed.
    PtyPair pty;
    QProcess process;
    process.start(cliProgram(), QStringList{"--port", pty.slavePath(), "--baud", "9600", "--retries", "0"} + option + QStringList{"read"});
    QVERIFY(QTest::qWaitFor([&] { return pty.received().size() >= 8; }, 5000));
    QElapsedTimer pause;
    // Started before the write, so the measured time can't come out shorter than the program's own
    // wait.
    pause.start();
    QVERIFY(pty.write(hexBytes("01 03 02")));
    QVERIFY(process.waitForFinished(5000));
    // Only a lower bound, since a loaded machine can make the run longer; the 5 s above are the
    // upper one.
    QVERIFY2(pause.elapsed() >= byteTimeoutMs, qPrintable(QString::number(pause.elapsed())));
    QCOMPARE(process.exitCode(), 5);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("malformed reply from station 1: 3 bytes where the reply has 7"), err.constData());
}

void TestCliLine::watchEndsWithTheLastFailure_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<int>("exitCode");

    const QByteArray good = hexBytes("01 03 02 01 F4 B8 53");
    const QByteArray badCrc = hexBytes("01 03 02 01 F4 B8 54");
    const QByteArray exception = hexBytes("01 83 02 C0 F1");
    // In these rows the exit code follows the second poll: silence then a bad CRC gives 5, an
    // exception then silence gives 4, and a bad CRC then a good reply gives 0.
    QTest::newRow("01 83 02 C0 F1 twice: exception") << QList<QByteArray>{exception, exception} << 5;
    QTest::newRow("01 03 02 01 F4 B8 54 twice: CRC") << QList<QByteArray>{badCrc, badCrc} << 5;
    QTest::newRow("none, then 01 03 02 01 F4 B8 54") << QList<QByteArray>{QByteArray(), badCrc} << 5;
    QTest::newRow("01 83 02 C0 F1, then none") << QList<QByteArray>{exception, QByteArray()} << 4;
    QTest::newRow("none twice") << QList<QByteArray>{QByteArray(), QByteArray()} << 4;
    QTest::newRow("01 03 02 01 F4 B8 54, then 01 03 02 01 F4 B8 53") << QList<QByteArray>{badCrc, good} << 0;
}

void TestCliLine::watchEndsWithTheLastFailure()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, exitCode);

    Script s;
    // Without retries each poll is one request, so two replies serve two polls.
    QVERIFY(s.play({"--timeout", "100", "--retries", "0", "watch", "--count", "2", "--interval", "50"}, replies));
    QCOMPARE(s.process.exitCode(), exitCode);
    // A failed poll prints a line too, so the output has as many lines as there were polls.
    QCOMPARE(s.process.readAllStandardOutput().count('\n'), 2);
}

void TestCliLine::portInUse()
{
    PtyPair pty;
    QSerialPort other;
    other.setPortName(pty.slavePath());
    // QSerialPort opens a port with exclusive access, so the program finds it taken. The port
    // stays open until the end of the slot, after the run.
    QVERIFY(other.open(QIODevice::ReadWrite));
    const CliRun r = runCli({"--port", pty.slavePath(), "--baud", "9600", "read"});
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains("in use"), r.err.constData());
    // Not a byte may go out on a line that another program is using.
    QCOMPARE(pty.received(), QByteArray());
}

void TestCliLine::libmodbusCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("out");
    // -1: every line of out, as it stands; else how many lines come, out holding the first.
    QTest::addColumn<int>("lines");
    QTest::newRow("read") << QStringList{"read"} << QStringList{"1234"} << -1;
    // The values are shown unsigned: register 1 holds FF9C, which is 65436 and not -100.
    QTest::newRow("read --registers 3") << QStringList{"read", "--registers", "3"} << QStringList{"0 1234", "1 65436", "2 2345"} << -1;
    QTest::newRow("read --registers 24") << QStringList{"read", "--registers", "24"} << QStringList{"0 1234"} << 24;
    QTest::newRow("get scale") << QStringList{"get", "scale"} << QStringList{"1.0000"} << -1;
    QTest::newRow("get upload-interval") << QStringList{"get", "upload-interval"} << QStringList{"65535"} << -1;
    // Station, baud rate and the value of register 0. Station 2 is asked as well, but the server
    // answers only as station 1, so one line comes out.
    QTest::newRow("scan 1-2") << QStringList{"--turnaround", "20", "scan", "--to", "2"} << QStringList{"1 9600 1234"} << -1;
}

namespace {

// libmodbus playing the sensor, its registers set to values the commands show.
void fillRegisters(LibmodbusServer &server)
{
    server.setHolding(0, 1234);
    server.setHolding(1, 0xFF9C);
    server.setHolding(2, 2345);
    // The scale register, 10000 for 1.0000; register 6 is the upload interval at the highest
    // 16-bit value.
    server.setHolding(4, 10000);
    server.setHolding(6, 65535);
}

} // namespace

void TestCliLine::libmodbusCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, out);
    QFETCH(int, lines);

    LibmodbusServer server;
    QVERIFY(server.isReady());
    fillRegisters(server);
    const CliRun r = runCli(QStringList{"--port", server.slavePath(), "--baud", "9600"} + arguments);
    QCOMPARE(r.exitCode, 0);
    // A negative count compares the whole output; otherwise the number of lines and the first ones
    // are compared, so that 24 rows need not be written out.
    if (lines < 0) {
        QCOMPARE(r.findings(), out);
    } else {
        QCOMPARE(r.outLines().size(), lines);
        QCOMPARE(r.outLines().mid(0, out.size()), out);
    }
}

void TestCliLine::libmodbusWatch()
{
    LibmodbusServer server;
    QVERIFY(server.isReady());
    fillRegisters(server);
    const CliRun r = runCli({"--port", server.slavePath(), "--baud", "9600", "watch", "--count", "2", "--interval", "50"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.outLines().size(), 2);
    // Station and value close the line; what stands before them is not compared.
    QVERIFY(r.outLines().at(1).endsWith(QStringLiteral(" 1 1234")));
}

void TestCliLine::libmodbusWrite()
{
    LibmodbusServer server;
    QVERIFY(server.isReady());
    const QStringList line{"--port", server.slavePath(), "--baud", "9600"};
    const CliRun scale = runCli(line + QStringList{"set", "scale", "2.5"});
    QCOMPARE(scale.exitCode, 0);
    // 2.5 in steps of 0.0001 is 25000. The correction below is stored as given, 1500.
    QCOMPARE(server.holding(0x0A04), std::uint16_t(25000));
    QCOMPARE(runCli(line + QStringList{"set", "correction", "1500"}).exitCode, 0);
    QCOMPARE(server.holding(0x0A07), std::uint16_t(1500));
    // libmodbus keeps the address register as a plain register; the station stays 1.
    server.setHolding(0, 77);
    // NEW equals OLD here. Station 1 answers, which would refuse a move to a different address,
    // but it is the sensor itself, so the write goes ahead. The query afterwards reads the 77 from
    // register 0.
    const CliRun change = runCli(line + QStringList{"set-address", "1", "1"});
    QCOMPARE(change.exitCode, 0);
    QCOMPARE(server.holding(0x0B00), std::uint16_t(1));
    QCOMPARE(change.outLines(), QStringList{"address 1 changed to 1; station 1 answers with 77 lx"});
}

void TestCliLine::libmodbusException()
{
    // A map of 10 registers: reading 24, or writing the parameter block, is outside it.
    LibmodbusServer server(10);
    QVERIFY(server.isReady());
    // Three retries are allowed so that a retry after an exception would show: the two commands
    // could then cost up to eight requests instead of two.
    const QStringList line{"--port", server.slavePath(), "--baud", "9600", "--retries", "3"};
    const CliRun read = runCli(line + QStringList{"read", "--registers", "24"});
    QCOMPARE(read.exitCode, 5);
    QVERIFY2(read.err.contains("station 1 answers with exception 02 ILLEGAL DATA ADDRESS"), read.err.constData());
    const CliRun set = runCli(line + QStringList{"set", "scale", "1"});
    QCOMPARE(set.exitCode, 5);
    QVERIFY2(set.err.contains("exception 02 ILLEGAL DATA ADDRESS"), set.err.constData());
    // An exception is the sensor's answer: not tried again.
    QCOMPARE(server.answered(), 2);
}

void TestCliLine::libmodbusScanListsExceptions()
{
    // A map without registers: station 1 answers every read with exception 02.
    LibmodbusServer server(0);
    QVERIFY(server.isReady());
    const CliRun r = runCli({"--port", server.slavePath(), "--baud", "9600", "--turnaround", "20", "scan", "--to", "3"});
    QCOMPARE(r.exitCode, 0);
    // A station that answers with an exception is there, so the scan lists it and ends with 0;
    // stations 2 and 3 stay silent and are left out.
    QCOMPARE(r.findings(), QStringList{"1 9600 exception 02 ILLEGAL DATA ADDRESS"});
}

void TestCliLine::libmodbusWatchOfExceptions()
{
    LibmodbusServer server(0);
    QVERIFY(server.isReady());
    const CliRun r = runCli({"--port", server.slavePath(), "--baud", "9600", "watch", "--count", "2", "--interval", "50"});
    QCOMPARE(r.exitCode, 5);
    // Each of the two polls reports its own failure. The summary counts an exception as missed,
    // not as answered, since it brings no value.
    QCOMPARE(int(r.err.count("station 1 answers with exception 02 ILLEGAL DATA ADDRESS")), 2);
    QVERIFY2(r.err.contains("asked 2, answered 0, missed 2"), r.err.constData());
}

// A QCoreApplication without a GUI is enough: QProcess, QSerialPort and qWaitFor need its event
// handling, and the tests then run without a display. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliLine)
#include "tst_cli_line.moc"
