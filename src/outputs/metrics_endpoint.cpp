#include "outputs/metrics_endpoint.h"

#include "outputs/station_metrics.h"

#include <CivetServer.h>
#include <prometheus/exposer.h>

#include <QRegularExpression>

#include <csignal>
#include <exception>
#include <mutex>
#include <pthread.h>

namespace {

// Every scrape has a worker of its own while a few clients hold theirs: one that connects and
// sends nothing (an idle keep-alive, a slow or hostile client) keeps a worker only until the
// request time-out. Prometheus sends its request at once and reads a few kilobytes.
constexpr int Workers = 8;
constexpr int RequestTimeoutMs = 2000;

// What the server said while it started (why it could not listen), from its log callback.
std::mutex startMutex;
QString startLog;

int logMessage(const mg_connection *, const char *message)
{
    std::lock_guard lock(startMutex);
    if (startLog.isEmpty())
        startLog = QString::fromLocal8Bit(message).trimmed();
    // Said here; the server writes no log of its own.
    return 1;
}

// civetweb's "cannot bind to 127.0.0.1:9101: 98 (Address already in use)" as the reason alone.
QString listenFailure(const QString &logged)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\d+ \\((.+)\\)$")).match(logged);
    if (m.hasMatch())
        return m.captured(1);
    return logged.isEmpty() ? QStringLiteral("the server did not start") : logged;
}

} // namespace

std::unique_ptr<MetricsEndpoint> MetricsEndpoint::open(const MetricsAddress &address, QString *error)
{
    std::unique_ptr<MetricsEndpoint> endpoint(new MetricsEndpoint);
    endpoint->m_metrics = std::make_shared<StationMetrics>();
    // The server's threads take their signal mask from this one: the stop signals stay with
    // the watch, whose sleep they cut short.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    CivetCallbacks callbacks;
    callbacks.log_message = logMessage;
    const std::vector<std::string> options{
        "listening_ports", address.bindText().toStdString(),
        "num_threads", std::to_string(Workers),
        "request_timeout_ms", std::to_string(RequestTimeoutMs),
    };
    {
        std::lock_guard lock(startMutex);
        startLog.clear();
    }
    try {
        endpoint->m_exposer = std::make_unique<prometheus::Exposer>(options, &callbacks);
    } catch (const std::exception &) {
        std::lock_guard lock(startMutex);
        *error = QStringLiteral("--metrics: cannot listen on %1: %2").arg(address.bindText(), listenFailure(startLog));
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!endpoint->m_exposer)
        return nullptr;
    endpoint->m_exposer->RegisterCollectable(endpoint->m_metrics);
    const std::vector<int> ports = endpoint->m_exposer->GetListeningPorts();
    endpoint->m_port = ports.empty() ? address.port : ports.front();
    return endpoint;
}

MetricsEndpoint::~MetricsEndpoint() = default;

void MetricsEndpoint::reading(const Reading &reading)
{
    m_metrics->reading(reading);
}

void MetricsEndpoint::health(const StationHealth &health)
{
    m_metrics->health(health);
}
