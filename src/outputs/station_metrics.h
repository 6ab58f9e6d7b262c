#pragma once

#include "outputs/reading.h"
#include "outputs/reading_sink.h"

#include <prometheus/collectable.h>
#include <prometheus/histogram.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

// The stations' figures in Prometheus's terms, built afresh at every scrape from what the
// watch last handed over: the lux as a gauge only while the station answers with a valid
// reading (a scraper never sees a stale value nor 65535), kv4730_up, the time of the last valid
// reading, the exchange counters by outcome, and the reply time as a
// histogram. Readings and counters come from the watch's thread, scrapes from the server's.
class StationMetrics : public prometheus::Collectable, public ReadingSink
{
public:
    void reading(const Reading &reading) override;
    void health(const StationHealth &health) override;
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    struct Station
    {
        std::optional<std::uint16_t> lux;
        std::optional<bool> up;
        std::optional<double> lastReadingSeconds;
        std::optional<StationHealth> health;
        std::unique_ptr<prometheus::Histogram> replyTime;
    };

    Station &station(int number);

    mutable std::mutex m_mutex;
    std::map<int, Station> m_stations;
};
