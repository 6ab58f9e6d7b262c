#pragma once

#include "outputs/mqtt_message.h"
#include "outputs/mqtt_settings.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Home Assistant's MQTT discovery: a retained config under the discovery prefix per station
// makes that sensor a device of its own, with an illuminance entity in lx fed from the
// station's state topic. An unanswered query or a 65535 makes the entity unknown (its lux is
// null), never a stale number; the program's offline status makes it unavailable, and so does
// a watch that stops publishing while still connected, once expire_after has passed.
MqttMessage haDiscoveryConfig(const MqttSettings &settings, int station);
// The line's node id: "kv4730_" and the MQTT prefix with every character that discovery ids do
// not take as "_", then, when that changed the prefix, "_" and a hash of the prefix as given,
// so that no two prefixes share one ("plant/line1" and "plant_line1", "zeile_ä" and "zeile_ö").
QString haNodeId(const QString &prefix);
// The topic filter that matches every station's config of this line.
QByteArray haDiscoveryFilter(const MqttSettings &settings);
// The station of a retained config that this line published (its topic under the line's node,
// its state topic under the line's prefix), or none for anything else.
std::optional<int> haDiscoveredStation(const MqttSettings &settings, const QByteArray &topic, const QByteArray &payload);
