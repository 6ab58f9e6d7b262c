/*
 * Keeps the latest figures of each station and turns them into Prometheus metric families when
 * scraped. Readings and counter hand-overs are stored in one map keyed by station number, and
 * Collect reads that map; one mutex covers all three, since they run on different threads. Gauges
 * and counters come from the last state stored, while reply times add up in a histogram that lives
 * as long as the station's entry.
 */
#include "outputs/station_metrics.h"

#include <prometheus/metric_family.h>

#include <string>

namespace {

// Sensors answer in 5 to 50 ms, and a percentile is interpolated within its bucket: from 1 ms
// to 100 ms no bucket is wider than a fifth of its bound (a 95th percentile of 11 ms comes out
// between 10 and 12, not near 20); past that, a slow sensor's at 4800 baud with retries.
const prometheus::Histogram::BucketBoundaries ReplyTimeBuckets{
    0.001, 0.002, 0.003, 0.004, 0.005, 0.006, 0.007, 0.008, 0.009, 0.010, 0.012, 0.014, 0.016, 0.018, 0.020, 0.025,
    0.030, 0.035, 0.040, 0.050, 0.060, 0.070, 0.080, 0.100, 0.2, 0.5, 1, 2, 5};

prometheus::ClientMetric::Label stationLabel(int station)
{
    return {"station", std::to_string(station)};
}

prometheus::MetricFamily family(const char *name, const char *help, prometheus::MetricType type)
{
    return prometheus::MetricFamily{name, help, type, {}};
}

} // namespace

// Call it with m_mutex held. It makes the entry at a station's first mention, histogram included,
// so Collect can use replyTime without a null test. The histogram sits behind a pointer because it
// can be neither copied nor moved into place later.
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
    // Assigned even when empty: a missed reading wipes the earlier lux, so the gauge is gone from
    // the next scrape.
    s.lux = reading.lux;
    s.up = reading.answered;
    // A reading without lux leaves the time of the last valid one standing. Milliseconds become
    // seconds with their fraction: 1500 gives 1.5.
    if (reading.lux)
        s.lastReadingSeconds = double(reading.msSinceEpoch) / 1000.0;
}

void StationMetrics::health(const StationHealth &health)
{
    std::lock_guard lock(m_mutex);
    Station &s = station(health.station);
    // A hand-over holds only the times since the one before, so each is observed once and the
    // histogram grows over the run.
    for (const double seconds : health.replySeconds)
        s.replyTime->Observe(seconds);
    // The counters are totals for the whole run, so the newest copy replaces the old one; adding
    // them up would count exchanges twice.
    s.health = health;
    s.health->replySeconds.clear();
}

std::vector<prometheus::MetricFamily> StationMetrics::Collect() const
{
    using prometheus::MetricType;
    auto lux = family("kv4730_illuminance_lux",
                      "Illuminance of the last reading; absent while the station does not answer or has no valid reading (65535).",
                      MetricType::Gauge);
    auto up = family("kv4730_up", "1 when the station answered its last query, else 0.", MetricType::Gauge);
    auto lastReading = family("kv4730_last_reading_timestamp_seconds",
                              "Time of the station's last valid reading, in seconds since the epoch.", MetricType::Gauge);
    auto requests = family("kv4730_requests_total", "Requests sent to the station.", MetricType::Counter);
    auto exchanges = family("kv4730_exchanges_total",
                            "Requests by how they ended: answered, no_reply, crc_error, exception, malformed.",
                            MetricType::Counter);
    auto dropped = family("kv4730_dropped_bytes_total", "Late bytes let go before a request to the station.",
                          MetricType::Counter);
    auto replyTime = family("kv4730_reply_time_seconds",
                            "Time from a request handed to the line to the last byte of its reply.", MetricType::Histogram);

    // The empty families above touch no shared state and need no lock. From here on a hand-over
    // waits until the scrape has its figures.
    std::lock_guard lock(m_mutex);
    for (const auto &[number, s] : m_stations) {
        const auto label = stationLabel(number);
        // An empty optional adds no sample: a station known only from its counters shows no lux,
        // no up and no reading time.
        if (s.lux) {
            prometheus::ClientMetric m;
            m.label = {label};
            m.gauge.value = *s.lux;
            lux.metric.push_back(m);
        }
        if (s.lastReadingSeconds) {
            prometheus::ClientMetric m;
            m.label = {label};
            m.gauge.value = *s.lastReadingSeconds;
            lastReading.metric.push_back(m);
        }
        // Absent until the first reading. A station that answered with NoValidReading gives 1 here
        // while its lux is absent.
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
            sent.counter.value = double(h.outcomes.sent());
            requests.metric.push_back(sent);
            // Every outcome gets a sample, zeros included, so its series exists before the first
            // such event.
            for (const OutcomeName &name : OutcomeNames) {
                prometheus::ClientMetric m;
                m.label = {{"outcome", name.metricLabel}, label};
                m.counter.value = double(h.outcomes[name.outcome]);
                exchanges.metric.push_back(m);
            }
            prometheus::ClientMetric late;
            late.label = {label};
            late.counter.value = double(h.droppedLateBytes);
            dropped.metric.push_back(late);
        }
        // Sent even before any reply time has come in, as an empty histogram. The label has to be
        // set here because the histogram knows nothing of its station.
        prometheus::ClientMetric times = s.replyTime->Collect();
        times.label = {label};
        replyTime.metric.push_back(times);
    }
    return {lux, up, lastReading, requests, exchanges, dropped, replyTime};
}
