#include "outputs/plant_outputs.h"

#if KV4730_PLANT_OUTPUTS
#include "outputs/metrics_endpoint.h"
#include "outputs/mqtt_publisher.h"
#endif

#include "outputs/ha_discovery.h"

#include <QFileInfo>

namespace {

// How long the start waits for the broker's first answer; a broker slower than that is
// reached in the background.
constexpr int FirstAnswerWaitMs = 3000;
// How long the end may take to flush the queue: well inside the service's stop time-out.
constexpr int FlushWaitMs = 10000;
constexpr int LargestQueue = 1'000'000;

} // namespace

std::optional<OutputSettings> checkOutputRequest(const OutputRequest &request, const QString &version, QString *error)
{
    OutputSettings settings;
#if KV4730_PLANT_OUTPUTS
    if (!request.metrics.isEmpty()) {
        settings.metrics = parseMetricsAddress(request.metrics, error);
        if (!settings.metrics)
            return std::nullopt;
    }
#else
    if (!request.mqttUrl.isEmpty() || !request.metrics.isEmpty()) {
        *error = QStringLiteral("--mqtt and --metrics are not part of this build; --format json or influx feeds other programs");
        return std::nullopt;
    }
#endif
    if (request.mqttUrl.isEmpty()) {
        const std::pair<bool, const char *> needsMqtt[] = {
            {!request.mqttUser.isEmpty(), "--mqtt-user"}, {!request.mqttPasswordFile.isEmpty(), "--mqtt-password-file"},
            {!request.mqttCaFile.isEmpty(), "--mqtt-cafile"}, {request.haDiscovery, "--ha-discovery"},
            {!request.haPrefix.isEmpty(), "--ha-prefix"},
            {request.mqttQueue.has_value(), "--mqtt-queue"},
        };
        for (const auto &[given, option] : needsMqtt) {
            if (given) {
                *error = QStringLiteral("%1 needs --mqtt").arg(QLatin1String(option));
                return std::nullopt;
            }
        }
        return settings;
    }

    MqttSettings mqtt;
    const std::optional<MqttTarget> target = parseMqttUrl(request.mqttUrl, error);
    if (!target)
        return std::nullopt;
    mqtt.target = *target;
    if (!request.mqttCaFile.isEmpty()) {
        if (!mqtt.target.tls) {
            *error = QStringLiteral("--mqtt-cafile is for mqtts:// (TLS)");
            return std::nullopt;
        }
        const QFileInfo ca(request.mqttCaFile);
        if (!ca.isFile() || !ca.isReadable()) {
            *error = QStringLiteral("--mqtt-cafile %1: %2").arg(request.mqttCaFile,
                ca.exists() ? QStringLiteral("not a readable file") : QStringLiteral("no such file"));
            return std::nullopt;
        }
        mqtt.caFile = request.mqttCaFile;
    }
    if (!readMqttPassword(request.mqttPasswordFile, &mqtt.password, error))
        return std::nullopt;
    mqtt.user = request.mqttUser;
    if (mqtt.password && mqtt.user.isEmpty()) {
        // MQTT 3.1.1 carries a password only with a user name.
        *error = request.mqttPasswordFile.isEmpty()
            ? QStringLiteral("%1 is set, but no --mqtt-user is given").arg(QLatin1String(MqttPasswordVariable))
            : QStringLiteral("--mqtt-password-file needs --mqtt-user");
        return std::nullopt;
    }
    if (request.mqttQueue) {
        if (*request.mqttQueue < 1 || *request.mqttQueue > LargestQueue) {
            *error = QStringLiteral("--mqtt-queue takes a whole number from 1 to %1").arg(LargestQueue);
            return std::nullopt;
        }
        mqtt.queueLimit = *request.mqttQueue;
    }
    mqtt.haDiscovery = request.haDiscovery;
    if (!request.haPrefix.isEmpty()) {
        if (!request.haDiscovery) {
            *error = QStringLiteral("--ha-prefix needs --ha-discovery");
            return std::nullopt;
        }
        mqtt.haPrefix = request.haPrefix;
    }
    if (mqtt.haDiscovery) {
        // The longest config topic: <ha-prefix>/sensor/<node>/station_247/config.
        const qsizetype tail = QStringLiteral("/sensor/%1/station_247/config").arg(haNodeId(mqtt.target.prefix)).toUtf8().size();
        if (const QString fault = topicPrefixFault(mqtt.haPrefix.toUtf8(), tail); !fault.isEmpty()) {
            *error = QStringLiteral("--ha-prefix %1: %2").arg(mqtt.haPrefix.left(200), fault);
            return std::nullopt;
        }
    }
    mqtt.version = version;
    settings.mqtt = mqtt;
    return settings;
}

#if KV4730_PLANT_OUTPUTS

struct PlantOutputs::Parts
{
    std::unique_ptr<MqttPublisher> mqtt;
    std::unique_ptr<MetricsEndpoint> metrics;
};

std::unique_ptr<PlantOutputs> PlantOutputs::open(const OutputSettings &settings, Failure *failure, QString *error)
{
    *failure = Failure::None;
    std::unique_ptr<PlantOutputs> outputs(new PlantOutputs);
    Parts &parts = *outputs->m_parts;
    if (settings.metrics) {
        parts.metrics = MetricsEndpoint::open(*settings.metrics, error);
        if (!parts.metrics) {
            *failure = Failure::CannotListen;
            return nullptr;
        }
        MetricsAddress shown = *settings.metrics;
        shown.port = parts.metrics->port();
        outputs->m_messages += QStringLiteral("metrics on http://%1/metrics").arg(shown.bindText());
    }
    if (settings.mqtt) {
        parts.mqtt = std::make_unique<MqttPublisher>(*settings.mqtt);
        const MqttPublisher::State state = parts.mqtt->start(FirstAnswerWaitMs);
        outputs->m_messages += parts.mqtt->takeMessages();
        if (state == MqttPublisher::State::Refused) {
            *failure = Failure::LoginRefused;
            *error = outputs->m_messages.takeLast();
            return nullptr;
        }
    }
    return outputs;
}

void PlantOutputs::reading(const Reading &reading)
{
    if (m_parts->metrics)
        m_parts->metrics->reading(reading);
    if (m_parts->mqtt)
        m_parts->mqtt->reading(reading);
}

void PlantOutputs::health(const StationHealth &health)
{
    if (m_parts->metrics)
        m_parts->metrics->health(health);
}

QStringList PlantOutputs::takeMessages()
{
    QStringList messages = std::exchange(m_messages, {});
    if (m_parts->mqtt)
        messages += m_parts->mqtt->takeMessages();
    return messages;
}

bool PlantOutputs::loginRefused() const
{
    return m_parts->mqtt && m_parts->mqtt->state() == MqttPublisher::State::Refused;
}

QStringList PlantOutputs::finish()
{
    QStringList lines = takeMessages();
    if (m_parts->mqtt) {
        const MqttPublisher::Summary s = m_parts->mqtt->finish(FlushWaitMs);
        lines += m_parts->mqtt->takeMessages();
        QString line = QStringLiteral("mqtt: %1 readings delivered").arg(s.delivered);
        if (s.dropped > 0)
            line += QStringLiteral(", %1 dropped while the broker was away (the oldest first)").arg(s.dropped);
        if (s.undelivered > 0)
            line += QStringLiteral(", %1 not delivered").arg(s.undelivered);
        lines += line;
    }
    m_parts->metrics.reset();
    return lines;
}

#else

struct PlantOutputs::Parts
{
};

std::unique_ptr<PlantOutputs> PlantOutputs::open(const OutputSettings &, Failure *failure, QString *error)
{
    *failure = Failure::CannotListen;
    *error = QStringLiteral("--mqtt and --metrics are not part of this build");
    return nullptr;
}

void PlantOutputs::reading(const Reading &)
{
}

void PlantOutputs::health(const StationHealth &)
{
}

QStringList PlantOutputs::takeMessages()
{
    return std::exchange(m_messages, {});
}

bool PlantOutputs::loginRefused() const
{
    return false;
}

QStringList PlantOutputs::finish()
{
    return takeMessages();
}

#endif

PlantOutputs::PlantOutputs() : m_parts(std::make_unique<Parts>())
{
}

PlantOutputs::~PlantOutputs() = default;
