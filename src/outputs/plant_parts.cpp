/*
 * Runs the metrics endpoint and the MQTT publisher as one object; either may be absent and is then
 * a null pointer. open starts them in that order, and sinks lends out plain pointers to them.
 * Messages from the start gather in m_messages, later ones in the publisher, and takeMessages
 * joins the two. finish comes last: it destroys the endpoint, so the pointer that sinks gave for
 * it must not be used afterwards.
 */
#include "outputs/plant_parts.h"

#include "outputs/metrics_endpoint.h"
#include "outputs/mqtt_publisher.h"

#include <utility>

namespace {

// How long the start waits for the broker's first answer; a broker slower than that is
// reached in the background.
constexpr int FirstAnswerWaitMs = 3000;
// How long the end may take to flush the queue: well inside the service's stop time-out.
constexpr int FlushWaitMs = 10000;

} // namespace

// Constructor and destructor are defined here because unique_ptr cannot delete an incomplete type,
// and the header only forward-declares the two classes.
PlantParts::PlantParts() = default;

PlantParts::~PlantParts() = default;

std::unique_ptr<PlantParts> PlantParts::open(const OutputSettings &settings, Failure *failure, QString *error)
{
    *failure = Failure::None;
    std::unique_ptr<PlantParts> outputs(new PlantParts);
    if (settings.metrics) {
        outputs->m_metrics = MetricsEndpoint::open(*settings.metrics, error);
        if (!outputs->m_metrics) {
            *failure = Failure::CannotListen;
            return nullptr;
        }
        // The port comes from the opened endpoint, not from the settings, so the message names the
        // one it reports.
        MetricsAddress shown = *settings.metrics;
        shown.port = outputs->m_metrics->port();
        outputs->m_messages += QStringLiteral("metrics on http://%1/metrics").arg(shown.bindText());
    }
    if (settings.mqtt) {
        outputs->m_mqtt = std::make_unique<MqttPublisher>(*settings.mqtt);
        const MqttPublisher::State state = outputs->m_mqtt->start(FirstAnswerWaitMs);
        outputs->m_messages += outputs->m_mqtt->takeMessages();
        // The last message serves as the reason, so start must have left one when it returns
        // Refused.
        if (state == MqttPublisher::State::Refused) {
            *failure = Failure::LoginRefused;
            *error = outputs->m_messages.takeLast();
            return nullptr;
        }
    }
    return outputs;
}

std::vector<ReadingSink *> PlantParts::sinks()
{
    std::vector<ReadingSink *> sinks;
    if (m_metrics)
        sinks.push_back(m_metrics.get());
    if (m_mqtt)
        sinks.push_back(m_mqtt.get());
    return sinks;
}

QStringList PlantParts::takeMessages()
{
    QStringList messages = std::exchange(m_messages, {});
    if (m_mqtt)
        messages += m_mqtt->takeMessages();
    return messages;
}

bool PlantParts::loginRefused() const
{
    return m_mqtt && m_mqtt->state() == MqttPublisher::State::Refused;
}

QStringList PlantParts::finish()
{
    // Messages are taken before and after the flush, so that both the waiting ones and those it
    // causes precede the summary line.
    QStringList lines = takeMessages();
    if (m_mqtt) {
        const MqttPublisher::Summary s = m_mqtt->finish(FlushWaitMs);
        lines += m_mqtt->takeMessages();
        QString line = QStringLiteral("mqtt: %1 readings delivered").arg(s.delivered);
        if (s.dropped > 0)
            line += QStringLiteral(", %1 dropped while the broker was away (the oldest first)").arg(s.dropped);
        if (s.unconfirmed > 0)
            line += QStringLiteral(", %1 dropped unconfirmed (sent before the connection was lost, never acknowledged: "
                                   "they may have arrived)").arg(s.unconfirmed);
        if (s.undelivered > 0)
            line += QStringLiteral(", %1 not delivered").arg(s.undelivered);
        lines += line;
    }
    // Released only now, so the endpoint still exists during a flush of up to ten seconds.
    m_metrics.reset();
    return lines;
}
