#include "outputs/station_metrics.h"

#include <prometheus/metric_family.h>

#include <string>

namespace {

// From a reply at 19200 baud (a few ms) to a slow sensor's at 4800 with retries.
const prometheus::Histogram::BucketBoundaries ReplyTimeBuckets{0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5};

prometheus::ClientMetric::Label stationLabel(int station)
{
    return {"station", std::to_string(station)};
}

prometheus::MetricFamily family(const char *name, const char *help, prometheus::MetricType type)
{
    return prometheus::MetricFamily{name, help, type, {}};
}

} // namespace

StationMetrics::Station &StationMetrics::station(int number)
{
    Station &s = m_stations[number];
    if (!s.replyTime)
        s.replyTime = std::make_unique<prometheus::Histogram>(ReplyTimeBuckets);
    return s;
}

void StationMetrics::reading(const Reading &reading)
{
    std::lock_guard lock(m_mutex);
    Station &s = station(reading.station);
    s.lux = reading.lux;
    s.up = reading.lux.has_value();
}

void StationMetrics::health(const StationHealth &health)
{
    std::lock_guard lock(m_mutex);
    Station &s = station(health.station);
    for (const double seconds : health.replySeconds)
        s.replyTime->Observe(seconds);
    s.health = health;
    s.health->replySeconds.clear();
}

std::vector<prometheus::MetricFamily> StationMetrics::Collect() const
{
    using prometheus::MetricType;
    auto lux = family("kv4730_illuminance_lux", "Illuminance of the last reading; absent while the station does not answer.",
                      MetricType::Gauge);
    auto up = family("kv4730_up", "1 when the station answered its last query, else 0.", MetricType::Gauge);
    auto requests = family("kv4730_requests_total", "Requests sent to the station.", MetricType::Counter);
    auto exchanges = family("kv4730_exchanges_total",
                            "Requests by how they ended: answered, no_reply, crc_error, exception, malformed.",
                            MetricType::Counter);
    auto dropped = family("kv4730_dropped_bytes_total", "Late bytes let go before a request to the station.",
                          MetricType::Counter);
    auto replyTime = family("kv4730_reply_time_seconds",
                            "Time from a request handed to the line to the last byte of its reply.", MetricType::Histogram);

    std::lock_guard lock(m_mutex);
    for (const auto &[number, s] : m_stations) {
        const auto label = stationLabel(number);
        if (s.lux) {
            prometheus::ClientMetric m;
            m.label = {label};
            m.gauge.value = *s.lux;
            lux.metric.push_back(m);
        }
        if (s.up) {
            prometheus::ClientMetric m;
            m.label = {label};
            m.gauge.value = *s.up ? 1 : 0;
            up.metric.push_back(m);
        }
        if (s.health) {
            const StationHealth &h = *s.health;
            prometheus::ClientMetric sent;
            sent.label = {label};
            sent.counter.value = double(h.sent);
            requests.metric.push_back(sent);
            const std::pair<const char *, std::uint64_t> outcomes[] = {
                {"answered", h.answered}, {"no_reply", h.noReply}, {"crc_error", h.crcErrors},
                {"exception", h.exceptions}, {"malformed", h.malformed},
            };
            for (const auto &[outcome, count] : outcomes) {
                prometheus::ClientMetric m;
                m.label = {{"outcome", outcome}, label};
                m.counter.value = double(count);
                exchanges.metric.push_back(m);
            }
            prometheus::ClientMetric late;
            late.label = {label};
            late.counter.value = double(h.droppedLateBytes);
            dropped.metric.push_back(late);
        }
        prometheus::ClientMetric times = s.replyTime->Collect();
        times.label = {label};
        replyTime.metric.push_back(times);
    }
    return {lux, up, requests, exchanges, dropped, replyTime};
}
