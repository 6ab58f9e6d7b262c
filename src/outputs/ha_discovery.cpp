#include "outputs/ha_discovery.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QString stateTopic(const MqttSettings &settings, int station)
{
    return QStringLiteral("%1/%2/state").arg(settings.target.prefix).arg(station);
}

QByteArray configTopic(const MqttSettings &settings, const QString &station)
{
    return QStringLiteral("%1/sensor/%2/station_%3/config").arg(settings.haPrefix, haNodeId(settings.target.prefix), station).toUtf8();
}

} // namespace

QString haNodeId(const QString &prefix)
{
    // Discovery's ids take ASCII letters, digits, _ and - only.
    QString id;
    for (const QChar c : prefix)
        id += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' ? c : u'_';
    QString node = QStringLiteral("kv4730_") + id;
    if (id != prefix)
        node += u'_' + QString::fromLatin1(QCryptographicHash::hash(prefix.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    return node;
}

MqttMessage haDiscoveryConfig(const MqttSettings &settings, int station)
{
    const QString prefix = settings.target.prefix;
    const QString stationId = haNodeId(prefix) + QStringLiteral("_%1").arg(station);
    // The device is the sensor: its model without the bus address, which its name carries; the
    // sensor's firmware version is not known, so there is no sw_version. The program that
    // publishes is the origin.
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{stationId}},
        {QStringLiteral("name"), QStringLiteral("KV4730 %1 station %2").arg(prefix).arg(station)},
        {QStringLiteral("manufacturer"), QStringLiteral("KV4730")},
        {QStringLiteral("model"), QStringLiteral("KV4730 light sensor (Modbus RTU)")},
    };
    const QJsonObject origin{
        {QStringLiteral("name"), QStringLiteral("kv4730-cli")},
        {QStringLiteral("sw_version"), settings.version},
    };
    QJsonObject config{
        {QStringLiteral("name"), QStringLiteral("Illuminance")},
        {QStringLiteral("unique_id"), stationId + QStringLiteral("_illuminance")},
        {QStringLiteral("default_entity_id"), QStringLiteral("sensor.") + stationId + QStringLiteral("_illuminance")},
        {QStringLiteral("device_class"), QStringLiteral("illuminance")},
        {QStringLiteral("state_class"), QStringLiteral("measurement")},
        {QStringLiteral("unit_of_measurement"), QStringLiteral("lx")},
        {QStringLiteral("state_topic"), stateTopic(settings, station)},
        {QStringLiteral("value_template"), QStringLiteral("{{ value_json.lux }}")},
        {QStringLiteral("json_attributes_topic"), stateTopic(settings, station)},
        {QStringLiteral("availability_topic"), prefix + QStringLiteral("/status")},
        {QStringLiteral("payload_available"), QStringLiteral("online")},
        {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
        {QStringLiteral("device"), device},
        {QStringLiteral("origin"), origin},
    };
    if (settings.expireAfterSeconds > 0)
        config.insert(QStringLiteral("expire_after"), settings.expireAfterSeconds);
    return {configTopic(settings, QString::number(station)), QJsonDocument(config).toJson(QJsonDocument::Compact), true};
}

QByteArray haDiscoveryFilter(const MqttSettings &settings)
{
    return QStringLiteral("%1/sensor/%2/+/config").arg(settings.haPrefix, haNodeId(settings.target.prefix)).toUtf8();
}

std::optional<int> haDiscoveredStation(const MqttSettings &settings, const QByteArray &topic, const QByteArray &payload)
{
    const QString filter = QString::fromUtf8(haDiscoveryFilter(settings));
    const QString level = QString::fromUtf8(topic).mid(filter.indexOf(u'+'));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^station_([1-9][0-9]{0,2})/config$")).match(level);
    if (!topic.startsWith(filter.left(filter.indexOf(u'+')).toUtf8()) || !m.hasMatch())
        return std::nullopt;
    const int station = m.captured(1).toInt();
    // Another program's config under a node of the same name is not this line's to remove.
    const QJsonObject config = QJsonDocument::fromJson(payload).object();
    if (config.value(QStringLiteral("state_topic")).toString() != stateTopic(settings, station))
        return std::nullopt;
    return station;
}
