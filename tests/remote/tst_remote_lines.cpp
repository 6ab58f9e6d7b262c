// kv4730-cli on lines at a distance, against the real peers: Debian's ser2net in front of the
// virtual bus, raw (RTU over TCP) and RFC 2217, and a Modbus TCP gateway (libmodbus's TCP
// server with its RTU client behind it); mbpoll reads the same values. Then the faults of a
// network: a device server killed and started again during a watch, a peer that accepts and
// never answers, a name that does not resolve, a connection that is never made, a second client.

#include "../cli/cli_process.h"
#include "ser2net_server.h"
#include "support/local_server.h"
#include "support/sensor_process.h"
#include "cli/line_target.h"
#include "serial/port_naming.h"
#include "serial/qt_comm_control.h"

#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

constexpr int Lux = 321;

// The virtual bus (station 1 at a fixed light), ser2net in front of its pseudo-terminal at
// 9600 baud, and the gateway beside it on the same line when a test asks for one.
struct RemoteBus
{
    QTemporaryDir dir;
    SensorProcess sensor{dir.path()};
    std::unique_ptr<Ser2netServer> server;
    QProcess gateway;
    int gatewayPort = 0;
    QString error;

    // sensorBaud: the rate the sensors speak (and keep the timing of).
    bool start(int sensorBaud = 9600, const QStringList &faults = {})
    {
        QStringList rate{"--baud", QString::number(sensorBaud)};
        if (sensorBaud != 9600)
            rate << "--line-baud" << QString::number(sensorBaud);
        // Held open from the test's side, the line is not opened anew for each connection
        // ser2net takes (it opens its device for each client).
        if (!sensor.start(QStringList{"--lux", QString::number(Lux), "--seed", "1"} + rate + faults) || !sensor.keepLineOpen()) {
            error = sensor.error();
            return false;
        }
        server = std::make_unique<Ser2netServer>(QFileInfo(sensor.linkPath()).symLinkTarget(), 9600);
        if (!server->start()) {
            error = server->error();
            return false;
        }
        return true;
    }

    // The gateway opens the line itself: a test uses it or ser2net, never both at once.
    bool startGateway()
    {
        gatewayPort = freeLocalPort();
        gateway.setProcessChannelMode(QProcess::MergedChannels);
        gateway.start(QStringLiteral(KV4730_GATEWAY_PROGRAM),
                      {QString::number(gatewayPort), QFileInfo(sensor.linkPath()).symLinkTarget(), QStringLiteral("9600")});
        if (!gateway.waitForReadyRead(5000)) {
            error = QStringLiteral("the gateway did not start: ") + QString::fromLocal8Bit(gateway.readAll());
            return false;
        }
        return true;
    }

    // The bus reached by the kind of link a test row names ("tcp", "rfc2217", "modbus-tcp"):
    // its URL, or empty with the reason in error.
    QString urlFor(const QString &kind)
    {
        if (kind == u"tcp")
            return server->rawUrl();
        if (kind == u"rfc2217")
            return server->rfc2217Url();
        server->kill();
        return startGateway() ? QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(gatewayPort) : QString();
    }

    ~RemoteBus()
    {
        gateway.kill();
        gateway.waitForFinished(5000);
    }
};

QString diagnosis(const CliRun &run, RemoteBus &bus)
{
    return QStringLiteral("exit %1\nstderr: %2\nsensor: %3\nser2net: %4")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.err), QString::fromUtf8(bus.sensor.log().right(2000)),
             bus.server ? QString::fromUtf8(bus.server->log().right(2000)) : QString());
}

} // namespace

class TestRemoteLines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCommand_data();
    void everyCommand();
    void rfc2217SetsTheRate();
    void scanFindsASlowSensor();
    void mbpollReadsTheSame();
    void connectionFaults_data();
    void connectionFaults();
    void secondClientNamed();
    void watchThroughServerRestart();
    void comFileIsANetworkLine_data();
    void comFileIsANetworkLine();
};

void TestRemoteLines::initTestCase()
{
    if (!Ser2netServer::available())
        QSKIP("ser2net is not installed (apt-get install ser2net)");
}

// A row for each kind of link, as RemoteBus::urlFor names them.
static void linkRows()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tcp:// ser2net raw") << "tcp";
    QTest::newRow("rfc2217:// ser2net telnet") << "rfc2217";
    QTest::newRow("modbus-tcp:// gateway") << "modbus-tcp";
}

void TestRemoteLines::everyCommand_data()
{
    linkRows();
}

// Every command, on each link: the commands never learn which one carries them.
void TestRemoteLines::everyCommand()
{
    QFETCH(QString, kind);
    RemoteBus bus;
    QVERIFY2(bus.start(), qPrintable(bus.error));
    const QString url = bus.urlFor(kind);
    QVERIFY2(!url.isEmpty(), qPrintable(bus.error));
    const QStringList line{"--port", url, "--baud", "9600"};

    const CliRun read = runCli(line + QStringList{"read"});
    QVERIFY2(read.exitCode == 0, qPrintable(diagnosis(read, bus)));
    QCOMPARE(read.outLines(), QStringList{QString::number(Lux)});

    const CliRun three = runCli(line + QStringList{"read", "--registers", "3"});
    QCOMPARE(three.exitCode, 0);
    QCOMPARE(three.outLines().size(), 3);

    const CliRun watch = runCli(line + QStringList{"watch", "--count", "3", "--interval", "0", "--csv"});
    QVERIFY2(watch.exitCode == 0, qPrintable(diagnosis(watch, bus)));
    QCOMPARE(watch.outLines().size(), 4); // the header and three readings
    QVERIFY2(watch.outLines().last().endsWith(u',' + QString::number(Lux)), qPrintable(watch.outLines().join(u'\n')));

    // The scan's short waits still find the station through the network.
    const CliRun scan = runCli(line + QStringList{"scan", "--to", "3"});
    QVERIFY2(scan.exitCode == 0, qPrintable(diagnosis(scan, bus)));
    QCOMPARE(scan.outLines().size(), 1);
    QVERIFY2(scan.outLines().first().startsWith(QStringLiteral("1 9600 %1 ").arg(Lux)), qPrintable(scan.outLines().first()));

    const CliRun set = runCli(line + QStringList{"set", "0", "3"});
    QVERIFY2(set.exitCode == 0, qPrintable(diagnosis(set, bus)));
    const CliRun get = runCli(line + QStringList{"get", "0"});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.outLines().value(0).toDouble(), 3.0);
    // Row 0 scales the reading; back to 1 for what follows.
    QCOMPARE(runCli(line + QStringList{"set", "0", "1"}).exitCode, 0);

    const CliRun address = runCli(line + QStringList{"address"});
    if (kind == u"modbus-tcp") {
        // The gateway forwards the standard functions only.
        QCOMPARE(address.exitCode, 5);
        QVERIFY2(address.err.contains("function 0x25, this sensor's own) was refused"), address.err.constData());
    } else {
        QVERIFY2(address.exitCode == 0, qPrintable(diagnosis(address, bus)));
        QCOMPARE(address.outLines(), QStringList{"1"});
        const CliRun move = runCli(line + QStringList{"set-address", "1", "7"});
        QVERIFY2(move.exitCode == 0, qPrintable(diagnosis(move, bus)));
        QCOMPARE(runCli(line + QStringList{"read", "--station", "7"}).outLines(), QStringList{QString::number(Lux)});
    }
}

// RFC 2217 sets the rate on the device server: the sensors speak 19200 where ser2net was set
// up at 9600, and only a request sent after the rate change reached the line is heard.
void TestRemoteLines::rfc2217SetsTheRate()
{
    RemoteBus bus;
    QVERIFY2(bus.start(19200), qPrintable(bus.error));

    const CliRun scan = runCli({"--port", bus.server->rfc2217Url(), "--baud", "9600", "scan", "--to", "2", "--bauds", "9600,19200"});
    QVERIFY2(scan.exitCode == 0, qPrintable(diagnosis(scan, bus)));
    QCOMPARE(scan.outLines().size(), 1);
    QVERIFY2(scan.outLines().first().startsWith(QStringLiteral("1 19200 %1 ").arg(Lux)), qPrintable(scan.outLines().first()));
    QCOMPARE(runCli({"--port", bus.server->rfc2217Url(), "--baud", "19200", "read"}).outLines(), QStringList{QString::number(Lux)});

    // The raw port's rate is ser2net's own: at 9600 the sensors mishear it.
    const CliRun raw = runCli({"--port", bus.server->rawUrl(), "--baud", "19200", "--retries", "0", "read"});
    QVERIFY2(raw.exitCode == 4 || raw.exitCode == 5, qPrintable(diagnosis(raw, bus)));
    const CliRun refused = runCli({"--port", bus.server->rawUrl(), "--baud", "9600", "scan", "--bauds", "all"});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("is set on the device server"), refused.err.constData());
}

// A sensor that answers 40 ms late is found over the network as on a local line: its reply,
// come during the next probe, proves it there, and it is asked again with time enough.
void TestRemoteLines::scanFindsASlowSensor()
{
    RemoteBus bus;
    QVERIFY2(bus.start(9600, {"--late", "1:40"}), qPrintable(bus.error));
    const CliRun scan = runCli({"--port", bus.server->rawUrl(), "--baud", "9600", "scan", "--to", "4"});
    QVERIFY2(scan.exitCode == 0, qPrintable(diagnosis(scan, bus)));
    QCOMPARE(scan.outLines().size(), 1);
    QVERIFY2(scan.outLines().first().startsWith(QStringLiteral("1 9600 %1 ").arg(Lux)), qPrintable(scan.outLines().first()));
}

// An independent master reads the same values: mbpoll over the gateway (Modbus TCP) and on the
// device server's own line (RTU).
void TestRemoteLines::mbpollReadsTheSame()
{
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (mbpoll.isEmpty())
        QSKIP("mbpoll is not installed");
    RemoteBus bus;
    QVERIFY2(bus.start(), qPrintable(bus.error));
    bus.server->kill();
    QVERIFY2(bus.startGateway(), qPrintable(bus.error));
    const QRegularExpression value(QStringLiteral("\\[1\\]:\\s+(\\d+)"));
    const auto mbpollValue = [&](const QStringList &arguments) {
        QProcess p;
        p.start(mbpoll, arguments);
        p.waitForFinished(10000);
        return value.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1);
    };
    QCOMPARE(mbpollValue({"-m", "tcp", "-p", QString::number(bus.gatewayPort), "-a", "1", "-r", "1", "-t", "4", "-1", "127.0.0.1"}),
             QString::number(Lux));
    const CliRun ours = runCli({"--port", QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(bus.gatewayPort), "--baud", "9600", "read"});
    QCOMPARE(ours.outLines(), QStringList{QString::number(Lux)});
    bus.gateway.kill();
    bus.gateway.waitForFinished(5000);
    QCOMPARE(mbpollValue({"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-r", "1", "-t", "4", "-1",
                          QFileInfo(bus.sensor.linkPath()).symLinkTarget()}),
             QString::number(Lux));
}

void TestRemoteLines::connectionFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("a name that does not resolve") << "name" << 3 << "does not resolve";
    QTest::newRow("nothing listening") << "closed" << 3 << "nothing listens at that port";
    QTest::newRow("a connection never made") << "backlog" << 3 << "no connection within 300 ms (--connect-timeout)";
    QTest::newRow("a peer that accepts and never answers") << "mute" << 4 << "no reply from station 1 within 200 ms";
    QTest::newRow("rfc2217 to a peer that never answers") << "mute-rfc2217" << 3 << "did not answer the rate 9600";
}

void TestRemoteLines::connectionFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // The kernel completes a connection to a listening socket whether or not it is accepted:
    // a peer that never answers. With the queue full, a further one is never made.
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    int full = -1;
    std::vector<int> fillers;
    if (fault == u"backlog") {
        full = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(::bind(full, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        QVERIFY(::listen(full, 0) == 0);
        socklen_t size = sizeof address;
        ::getsockname(full, reinterpret_cast<sockaddr *>(&address), &size);
        for (int i = 0; i < 2; ++i) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
            fillers.push_back(s);
        }
        fault = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(address.sin_port));
    }
    QString url = fault;
    if (fault == u"name")
        url = QStringLiteral("tcp://no-such-device-server.invalid:4001");
    else if (fault == u"closed")
        url = QStringLiteral("tcp://127.0.0.1:%1").arg(freeLocalPort());
    else if (fault == u"mute")
        url = QStringLiteral("tcp://127.0.0.1:%1").arg(mute.serverPort());
    else if (fault == u"mute-rfc2217")
        url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(mute.serverPort());

    const CliRun run = runCli({"--port", url, "--baud", "9600", "--connect-timeout", "300", "--timeout", "200", "read"});
    for (const int s : fillers)
        ::close(s);
    if (full >= 0)
        ::close(full);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
    QVERIFY2(run.elapsedMs < 5000, qPrintable(QString::number(run.elapsedMs)));
}

// ser2net serves one client at a time and tells a second one so in words.
void TestRemoteLines::secondClientNamed()
{
    RemoteBus bus;
    QVERIFY2(bus.start(), qPrintable(bus.error));
    for (const QString &url : {bus.server->rawUrl(), bus.server->rfc2217Url()}) {
        // It holds the line once ser2net has opened the device for it: a reply says so. Both
        // ports share the device, which ser2net frees some 100 ms after the last client left,
        // turning a client away until then.
        QTcpSocket first;
        const QByteArray query = QByteArray::fromHex("010300000001840A");
        QByteArray heard;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     if (first.state() != QAbstractSocket::ConnectedState) {
                                         heard.clear();
                                         first.abort();
                                         first.connectToHost(QHostAddress::LocalHost, quint16(QUrl(url).port()));
                                         if (!first.waitForConnected(1000))
                                             return false;
                                         if (url.startsWith(u"rfc2217"))
                                             first.write(QByteArray::fromHex("FFFB2C"));
                                     }
                                     first.write(query);
                                     first.waitForReadyRead(200);
                                     heard += first.readAll();
                                     return heard.contains(QByteArray::fromHex("010302"));
                                 }()),
                                 5000);
        const CliRun second = runCli({"--port", url, "--baud", "9600", "--connect-timeout", "500", "read"});
        QVERIFY2(second.exitCode == 3, qPrintable(url + u' ' + QString::fromUtf8(second.err)));
        QVERIFY2(second.err.contains("refuses a second client"), second.err.constData());
    }
}

// A device server killed during a watch and started again: the rounds meanwhile are misses of
// a silent line, the connection is made again, and the watch goes on to its end.
void TestRemoteLines::watchThroughServerRestart()
{
    RemoteBus bus;
    QVERIFY2(bus.start(), qPrintable(bus.error));
    QProcess watch;
    watch.start(cliProgram(), {"--port", bus.server->rawUrl(), "--baud", "9600", "--timeout", "200", "watch", "--count",
                               "30", "--interval", "100", "--csv"});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += watch.readAllStandardOutput()).count('\n') >= 4, 10000);
    bus.server->kill();
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += watch.readAllStandardError()).contains("lost"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT((err += watch.readAllStandardError()).contains("not made again"), 10000);
    QVERIFY2(bus.server->start(), qPrintable(bus.server->error()));
    QVERIFY(watch.waitForFinished(30000));
    out += watch.readAllStandardOutput();
    err += watch.readAllStandardError();
    QVERIFY2(watch.exitCode() == 0, err.constData());
    QVERIFY2(err.contains("made again"), err.constData());
    const QStringList rows = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 31);
    QVERIFY2(rows.last().endsWith(u',' + QString::number(Lux)), qPrintable(rows.last()));
    // The misses are counted as a silent line's, in the health table.
    const QRegularExpression health(QStringLiteral("\\n\\s+1\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)"));
    const QRegularExpressionMatch counts = health.match(QString::fromUtf8(err));
    QVERIFY2(counts.hasMatch(), err.constData());
    QVERIFY(counts.captured(2).toInt() < counts.captured(1).toInt());
    QVERIFY(counts.captured(3).toInt() > 0);
}

void TestRemoteLines::comFileIsANetworkLine_data()
{
    linkRows();
}

// A file COMn in the settings directory whose one line is a URL makes port n that network
// line: for the window's control (the same events as a serial port's), its port list's
// tooltip, and the command line's --port COMn.
void TestRemoteLines::comFileIsANetworkLine()
{
    QFETCH(QString, kind);
    RemoteBus bus;
    QVERIFY2(bus.start(), qPrintable(bus.error));
    QTemporaryDir settings;
    const QString url = bus.urlFor(kind);
    QVERIFY2(!url.isEmpty(), qPrintable(bus.error));
    QFile file(settings.filePath(QStringLiteral("COM5")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(url.toUtf8() + "\n");
    file.close();

    QCOMPARE(portDescription(5, settings.path()), url);
    QString error;
    const std::optional<LineTarget> target = resolveLineTarget(QStringLiteral("COM5"), 9600, settings.path(), &error);
    QVERIFY2(target && target->url && target->url->text == url, qPrintable(error));
    // A gateway needs no rate, and so no comm.set to give one.
    const std::optional<LineTarget> gateway = resolveLineTarget(QStringLiteral("modbus-tcp://gw"), std::nullopt, QString(), &error);
    QVERIFY2(gateway && gateway->url && gateway->url->port == 502, qPrintable(error));

    QtCommControl comm(settings.path());
    comm.setCommPort(5);
    QVERIFY(comm.setSettings(QStringLiteral("9600,N,8,1")));
    comm.setRThreshold(7);
    comm.setPortOpen(true);
    QVERIFY(comm.PortOpen());
    QSignalSpy events(&comm, &CommControl::OnComm);
    comm.Output(QByteArray::fromHex("010300000001840A"));
    QTRY_VERIFY_WITH_TIMEOUT(comm.CommEvent() == CommControl::comEvReceive && comm.InBufferCount() >= 7, 5000);
    const QByteArray reply = comm.Input();
    QCOMPARE(reply.left(3), QByteArray::fromHex("010302"));
    QCOMPARE((quint8(reply.at(3)) << 8) | quint8(reply.at(4)), Lux);

    // The device server gone is the line gone: one event, the port closed.
    bus.server->kill();
    bus.gateway.kill();
    QTRY_VERIFY_WITH_TIMEOUT(comm.CommEvent() == CommControl::comEvCD, 5000);
    QVERIFY(!comm.PortOpen());
}

QTEST_GUILESS_MAIN(TestRemoteLines)
#include "tst_remote_lines.moc"
