/*
 * Connects to the device a URL names and returns the connection as a NetworkLine. A list of rates
 * on a line that cannot set them is refused before connecting; after that the connection is
 * opened, its events are sent to the error output, and the allowance for the network is stored in
 * timing->adapterNs. In a build without KV4730_NETWORK_LINES a URL that passes the first check
 * ends in an error text instead.
 */
#include "cli/network_line.h"

#include "cli/console.h"
#include "cli/invocation.h"
#include "master/frame_trace.h"
#include "master/reply_deadline.h"

#ifdef KV4730_NETWORK_LINES
#include "serial/modbus_tcp_link.h"
#include "serial/network_link.h"
#endif

#ifdef KV4730_NETWORK_LINES
namespace {

class ConnectedLine : public NetworkLine
{
public:
    ConnectedLine(const LineUrl &url, qint32 baudRate, int connectTimeoutMs)
        : m_connection(url, baudRate, connectTimeoutMs)
        , m_framing(m_connection)
        , m_modbusTcp(url.kind == LineUrl::Kind::ModbusTcp)
    {
    }
    NetworkLink &connection() { return m_connection; }
    // Modbus TCP goes through the framing object, the other kinds straight to the connection. The
    // cast gives both arms the type LineLink *.
    LineLink *link() override { return m_modbusTcp ? static_cast<LineLink *>(&m_framing) : &m_connection; }

private:
    // Must stay declared before m_framing, which is built from it: members are constructed in the
    // order of declaration and destroyed in reverse.
    NetworkLink m_connection;
    ModbusTcpLink m_framing;
    bool m_modbusTcp;
};

} // namespace
#endif

std::unique_ptr<NetworkLine> openNetworkLine(const LineUrl &url, const Invocation &inv, const FrameTrace &log,
                                             ReplyDeadline *timing, QString *error)
{
    // Stands outside the #ifdef, so this mistake on the command line gets the same answer in
    // either build.
    if (!inv.bauds.empty() && !url.setsRate()) {
        *error = url.kind == LineUrl::Kind::ModbusTcp
            ? QStringLiteral("--bauds: the rate of %1 is the gateway's own; a gateway's line is set on the gateway").arg(url.text)
            : QStringLiteral("--bauds: the rate of %1 is set on the device server, not from here: scan at its rate "
                             "(--baud), or reach the server by RFC 2217 (rfc2217://), which sets the rate remotely")
                  .arg(url.text);
        return nullptr;
    }
#ifdef KV4730_NETWORK_LINES
    auto line = std::make_unique<ConnectedLine>(url, timing->baudRate, inv.connectTimeoutMs);
    QString detail;
    const NetworkLink::OpenFailure failure = line->connection().open(&detail);
    if (failure != NetworkLink::OpenFailure::None) {
        *error = QStringLiteral("cannot connect to %1: %2").arg(url.text, networkOpenFailureText(failure, detail));
        return nullptr;
    }
    line->connection().onEvent([](const QString &text) { printErr(QStringLiteral("kv4730-cli: ") + text); });
    // A reply comes a round trip after its request at the least, and the connection's set-up
    // took one: twice that, for the network's jitter, beside what the device server itself
    // holds a reply back by (--adapter-latency; ser2net sends each byte as it comes).
    const qint64 roundTripNs = line->connection().roundTripNs();
    // The added millisecond keeps the allowance above zero on a very fast network. A round trip of
    // 20 ms gives 2 * 20 + 1 = 41 ms; with --adapter-latency 16 the next line makes it 57 ms.
    const qint64 networkNs = 2 * roundTripNs + 1'000'000;
    timing->adapterNs = networkNs + qint64(inv.adapterLatencyMs.value_or(0)) * 1'000'000;
    log.event(QStringLiteral("connected to %1; round trip %2 ms at the connection, network allowance %3 ms%4")
                  .arg(url.text)
                  .arg(double(roundTripNs) / 1e6, 0, 'f', 3)
                  .arg(double(networkNs) / 1e6, 0, 'f', 3)
                  .arg(inv.adapterLatencyMs ? QStringLiteral(" + %1 ms (--adapter-latency)").arg(*inv.adapterLatencyMs) : QString()));
    return line;
#else
    Q_UNUSED(log);
    Q_UNUSED(timing);
    *error = QStringLiteral("cannot connect to %1: this build has no network lines (Qt without its network module)").arg(url.text);
    return nullptr;
#endif
}
