#include "outputs/ha_discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Discovery's object ids and unique ids take letters, digits, _ and - only; the prefix names
// the line, so that two lines' stations 1 stay two devices.
QString idOf(const QString &prefix)
{
    QString id;
    for (const QChar c : prefix)
        id += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' ? c : u'_';
    return id;
}

} // namespace

MqttMessage haDiscoveryConfig(const QString &prefix, int station, const QString &version)
{
    const QString node = QStringLiteral("kv4730_") + idOf(prefix);
    const QString stationId = node + QStringLiteral("_%1").arg(station);
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{stationId}},
        {QStringLiteral("name"), QStringLiteral("KV4730 %1 station %2").arg(prefix).arg(station)},
        {QStringLiteral("model"), QStringLiteral("KV4730 light sensor, Modbus address %1").arg(station)},
        {QStringLiteral("sw_version"), version},
    };
    const QJsonObject config{
        {QStringLiteral("name"), QStringLiteral("Illuminance")},
        {QStringLiteral("unique_id"), stationId + QStringLiteral("_illuminance")},
        {QStringLiteral("object_id"), stationId + QStringLiteral("_illuminance")},
        {QStringLiteral("device_class"), QStringLiteral("illuminance")},
        {QStringLiteral("state_class"), QStringLiteral("measurement")},
        {QStringLiteral("unit_of_measurement"), QStringLiteral("lx")},
        {QStringLiteral("state_topic"), QStringLiteral("%1/%2/state").arg(prefix).arg(station)},
        {QStringLiteral("value_template"), QStringLiteral("{{ value_json.lux }}")},
        {QStringLiteral("json_attributes_topic"), QStringLiteral("%1/%2/state").arg(prefix).arg(station)},
        {QStringLiteral("availability_topic"), prefix + QStringLiteral("/status")},
        {QStringLiteral("payload_available"), QStringLiteral("online")},
        {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
        {QStringLiteral("device"), device},
    };
    return {QStringLiteral("homeassistant/sensor/%1/station_%2/config").arg(node).arg(station).toUtf8(),
            QJsonDocument(config).toJson(QJsonDocument::Compact), true};
}
