#pragma once

#include "outputs/metrics_address.h"
#include "outputs/reading_sink.h"

#include <memory>

class StationMetrics;

namespace prometheus {
class Exposer;
}

// /metrics over HTTP, in Prometheus's text format, on prometheus-cpp's server, whose threads
// answer scrapes beside the watch.
class MetricsEndpoint : public ReadingSink
{
public:
    // The server listening at the address, or null with the reason in error (the port taken,
    // an address not of this machine).
    static std::unique_ptr<MetricsEndpoint> open(const MetricsAddress &address, QString *error);
    ~MetricsEndpoint() override;

    void reading(const Reading &reading) override;
    void health(const StationHealth &health) override;
    // The port listened on; the one taken when 0 was asked for.
    int port() const { return m_port; }

private:
    MetricsEndpoint() = default;

    std::shared_ptr<StationMetrics> m_metrics;
    std::unique_ptr<prometheus::Exposer> m_exposer;
    int m_port = 0;
};
