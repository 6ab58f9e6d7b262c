// kv4730-cli on lines at a distance, each figure beside its reference from the same run, over
// Debian's ser2net in front of the virtual sensor at 9600 baud: a watch back to back over RTU
// over TCP against libmodbus's RTU client on the same ser2net port (libmodbus has no TCP
// transport for RTU: its RTU backend is handed the connected socket, on which it only reads,
// writes and selects), over Modbus TCP against libmodbus's TCP client through the same gateway,
// and over RFC 2217 against the line's floor.

#include "figures.h"
#include "sections.h"
#include "sensor_child.h"

#include "modbus/line_timing.h"
#include "remote/ser2net_server.h"
#include "support/local_server.h"

#include <modbus.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint32 Baud = 9600;
constexpr double ExchangeGoal = 1.05; // ours / libmodbus, time per exchange
constexpr double FloorGoal = 0.9;     // ours / the line's floor, exchanges per second
// The virtual sensor's turnaround, the middle of its jitter: part of the line's floor.
constexpr double SensorTurnaroundMs = 4.0;

qint64 rowTimeMs(const QString &row)
{
    return QDateTime::fromString(row.section(u',', 0, 0), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// kv4730-cli watch --interval 0 of count readings on the URL: exchanges per second, from the
// first reading's query to the last's; negative on failure.
double watchRate(const QString &url, int count, QString *error)
{
    QProcess cli;
    cli.start(besideBench("kv4730-cli"), {"--port", url, "--baud", QString::number(Baud), "watch", "--interval", "0", "--count",
                                          QString::number(count + 1), "--csv"});
    if (!cli.waitForFinished(300'000) || cli.exitCode() != 0) {
        *error = QStringLiteral("kv4730-cli watch on %1 failed: %2").arg(url, QString::fromUtf8(cli.readAllStandardError()));
        return -1;
    }
    const QStringList rows = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (rows.size() != count + 2) {
        *error = QStringLiteral("kv4730-cli watch on %1 gave %2 rows").arg(url).arg(rows.size());
        return -1;
    }
    return count * 1000.0 / double(rowTimeMs(rows.last()) - rowTimeMs(rows.at(1)));
}

int connectTo(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (s >= 0)
            ::close(s);
        return -1;
    }
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

// bound: where ours keeps the 3.5 characters of silence after each reply that the reference
// does not, the least its ratio can be.
void printRatio(const char *name, double ours, double reference, const char *referenceName, double bound = 0)
{
    // Time per exchange, ours against the reference's.
    const double ratio = reference / ours;
    std::printf("  %-34s %8.1f /s   %-28s %8.1f /s   %6.3f x   goal <= %.2f x: %s", name, ours, referenceName, reference,
                ratio, ExchangeGoal, ratio <= ExchangeGoal ? "met" : "MISSED");
    if (bound > 0)
        std::printf("   (the silence kept: at least %.3f x)", bound);
    std::printf("\n");
}

} // namespace

int runRemote(const Options &options)
{
    const int count = std::min(options.count, 500);
    std::printf("\nLines at a distance, ser2net 4 and a libmodbus gateway in front of the virtual sensor at %d baud, "
                "%d exchanges back to back each\n", Baud, count);
    if (!Ser2netServer::available())
        return failed("remote", QStringLiteral("ser2net is not installed"));
    SensorChild sensor;
    QString error;
    if (!sensor.start({"--baud", QString::number(Baud)}, &error))
        return failed("remote", error);
    // The line held open from here: ser2net opens it anew for each client.
    const int keeper = ::open(QFile::encodeName(sensor.linkPath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const QString device = QFileInfo(sensor.linkPath()).symLinkTarget();
    Ser2netServer server(device, Baud);
    if (!server.start())
        return failed("remote", server.error());

    // RTU over TCP: the same ser2net port for both.
    const double ours = watchRate(server.rawUrl(), count, &error);
    if (ours < 0)
        return failed("remote", error);
    modbus_t *rtu = modbus_new_rtu(qPrintable(device), Baud, 'N', 8, 1);
    const int s = connectTo(server.rawPort());
    if (!rtu || s < 0)
        return failed("remote", QStringLiteral("libmodbus cannot reach %1").arg(server.rawUrl()));
    modbus_set_socket(rtu, s);
    const double libRtu = libmodbusRate(rtu, count, &error);
    ::close(s);
    modbus_free(rtu);
    if (libRtu < 0)
        return failed("remote", error);
    // libmodbus sends its next request as soon as a reply is in; the master lets the line be
    // silent for 3.5 characters first, as a sensor needs before it hears a frame.
    const double libExchangeMs = 1000.0 / libRtu;
    printRatio("watch over tcp:// (ser2net raw)", ours, libRtu, "libmodbus RTU, same port",
               (libExchangeMs + double(frameSilenceNs(Baud)) / 1e6) / libExchangeMs);

    // RFC 2217 against the line's floor: the request, the sensor's silence and turnaround, the
    // reply and the silence after it, at 9600 baud.
    const double rfc = watchRate(server.rfc2217Url(), count, &error);
    if (rfc < 0)
        return failed("remote", error);
    const double floorMs = double(wireNs(Baud, 15) + 2 * frameSilenceNs(Baud)) / 1e6 + SensorTurnaroundMs;
    const double floorRate = 1000.0 / floorMs;
    std::printf("  %-34s %8.1f /s   %-28s %8.1f /s   %6.3f x   goal >= %.2f x: %s\n", "watch over rfc2217:// (ser2net)", rfc,
                "the line's floor", floorRate, rfc / floorRate, FloorGoal, rfc / floorRate >= FloorGoal ? "met" : "MISSED");
    server.kill();

    // Modbus TCP through the gateway.
    QProcess gateway;
    const int port = freeLocalPort();
    gateway.start(besideBench("tests/kv4730-test-gateway"), {QString::number(port), device, QString::number(Baud)});
    if (!gateway.waitForReadyRead(5000))
        return failed("remote", QStringLiteral("the gateway did not start"));
    const double oursTcp = watchRate(QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(port), count, &error);
    if (oursTcp < 0)
        return failed("remote", error);
    modbus_t *tcp = modbus_new_tcp("127.0.0.1", port);
    if (!tcp || modbus_connect(tcp) != 0)
        return failed("remote", QStringLiteral("libmodbus cannot reach the gateway"));
    const double libTcp = libmodbusRate(tcp, count, &error);
    modbus_close(tcp);
    modbus_free(tcp);
    gateway.kill();
    gateway.waitForFinished(5000);
    if (libTcp < 0)
        return failed("remote", error);
    printRatio("watch over modbus-tcp:// (gateway)", oursTcp, libTcp, "libmodbus TCP, same gateway");
    if (keeper >= 0)
        ::close(keeper);
    return 0;
}
