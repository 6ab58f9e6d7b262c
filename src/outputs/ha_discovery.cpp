/*
 * Builds the retained configs that announce each station to Home Assistant, and recognises such
 * configs when they come back from the broker. Publishing and recognition share the same helpers
 * for node id and state topic, so a change to either helper changes which retained configs still
 * count as this line's. haDiscoveryFilters() gives the subscriptions, and haDiscovered() then
 * sorts what arrives into current, superseded or foreign.
 */
#include "outputs/ha_discovery.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QString stateTopic(const MqttSettings &settings, int station)
{
    // This topic is also the mark by which haDiscovered() tells this line's configs from
    // another's.
    return QStringLiteral("%1/%2/state").arg(settings.target.prefix).arg(station);
}

// Discovery's ids take ASCII letters, digits, _ and - only.
QString legacyNodeId(const QString &prefix)
{
    QString id;
    // The test runs per UTF-16 unit, so a character outside the basic plane becomes two
    // underscores. An underscore in the prefix fails the test too, but is replaced by itself.
    for (const QChar c : prefix)
        id += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' ? c : u'_';
    return QStringLiteral("kv4730_") + id;
}

QString filterUnder(const MqttSettings &settings, const QString &node)
{
    // The + stands for exactly one topic level, here the station's.
    return QStringLiteral("%1/sensor/%2/+/config").arg(settings.haPrefix, node);
}

QByteArray configTopic(const MqttSettings &settings, const QString &station)
{
    return QStringLiteral("%1/sensor/%2/station_%3/config").arg(settings.haPrefix, haNodeId(settings.target.prefix), station).toUtf8();
}

} // namespace

QString haNodeId(const QString &prefix)
{
    QString node = legacyNodeId(prefix);
    // The prefix "plant1" keeps the plain id kv4730_plant1, while "plant/line1" becomes
    // kv4730_plant_line1 followed by an underscore and eight hex digits. The hash is taken from
    // the unaltered prefix, since the replaced text may be the same for two prefixes.
    if (node != QStringLiteral("kv4730_") + prefix)
        node += u'_' + QString::fromLatin1(QCryptographicHash::hash(prefix.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    return node;
}

MqttMessage haDiscoveryConfig(const MqttSettings &settings, int station)
{
    const QString prefix = settings.target.prefix;
    // For prefix "plant1" and station 5 this is kv4730_plant1_5. The device identifier and the
    // unique_id both rest on it, so a different form would make Home Assistant see new devices and
    // entities.
    const QString stationId = haNodeId(prefix) + QStringLiteral("_%1").arg(station);
    // The device is the sensor: its model without the bus address, which its name carries; the
    // sensor's firmware version is not known, so there is no sw_version. The program that
    // publishes is the origin.
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{stationId}},
        {QStringLiteral("name"), QStringLiteral("KV4730 %1 station %2").arg(prefix).arg(station)},
        {QStringLiteral("model"), QStringLiteral("KV4730 light sensor (Modbus RTU)")},
    };
    QJsonObject origin{
        {QStringLiteral("name"), QStringLiteral("kv4730-cli")},
        {QStringLiteral("sw_version"), settings.version},
    };
    if (!settings.supportUrl.isEmpty())
        origin.insert(QStringLiteral("support_url"), settings.supportUrl);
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

QByteArrayList haDiscoveryFilters(const MqttSettings &settings)
{
    const QString node = haNodeId(settings.target.prefix);
    const QString legacy = legacyNodeId(settings.target.prefix);
    QByteArrayList filters{filterUnder(settings, node).toUtf8()};
    // Without a replaced character both nodes are equal, and a second filter would only repeat the
    // first.
    if (legacy != node)
        filters += filterUnder(settings, legacy).toUtf8();
    return filters;
}

std::optional<HaDiscovered> haDiscovered(const MqttSettings &settings, const QByteArray &topic, const QByteArray &payload)
{
    const QString name = QString::fromUtf8(topic);
    const QString under = settings.haPrefix + QStringLiteral("/sensor/");
    if (!name.startsWith(under))
        return std::nullopt;
    // Takes stations 1 to 999 without leading zeros, so station_05 is no match. The node must be a
    // single level, and nothing may follow config.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^([^/]+)/station_([1-9][0-9]{0,2})/config$"))
                                          .match(QStringView(name).mid(under.size()));
    if (!m.hasMatch())
        return std::nullopt;
    const QString node = m.captured(1);
    const bool superseded = node != haNodeId(settings.target.prefix);
    // When the prefix needed no replacing the two ids are the same, so nothing is ever superseded
    // for such a line.
    if (superseded && node != legacyNodeId(settings.target.prefix))
        return std::nullopt;
    const int station = m.captured(2).toInt();
    // An empty or malformed payload parses to an empty object, whose missing state_topic reads as
    // an empty string and fails the comparison below. A cleared config is therefore not reported
    // as one of this line's.
    const QJsonObject config = QJsonDocument::fromJson(payload).object();
    if (config.value(QStringLiteral("state_topic")).toString() != stateTopic(settings, station))
        return std::nullopt;
    return HaDiscovered{station, superseded};
}
