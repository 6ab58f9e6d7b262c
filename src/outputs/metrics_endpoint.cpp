#include "outputs/metrics_endpoint.h"

#include "outputs/station_metrics.h"

#include <prometheus/exposer.h>

#include <csignal>
#include <exception>
#include <pthread.h>

std::unique_ptr<MetricsEndpoint> MetricsEndpoint::open(const MetricsAddress &address, QString *error)
{
    std::unique_ptr<MetricsEndpoint> endpoint(new MetricsEndpoint);
    endpoint->m_metrics = std::make_shared<StationMetrics>();
    // The server's threads take their signal mask from this one: the stop signals stay with
    // the watch, whose sleep they cut short.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        endpoint->m_exposer = std::make_unique<prometheus::Exposer>(address.bindText().toStdString(), 2);
    } catch (const std::exception &e) {
        *error = QStringLiteral("--metrics %1: cannot listen there: %2").arg(address.bindText(), QString::fromLocal8Bit(e.what()));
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
