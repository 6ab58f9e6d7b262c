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
// The topic filters that match every station's config of this line: under its node, and under
// the node that earlier versions named it by ("kv4730_" and the prefix as discovery's ids take
// it, without the hash) where that differs.
QByteArrayList haDiscoveryFilters(const MqttSettings &settings);

// A retained config that this line published: its station, and whether it stands under the
// earlier versions' node (superseded whatever the station). Only a config whose state topic is
// this line's counts: another line's under the same node is not this line's to touch.
struct HaDiscovered
{
    int station = 0;
    bool superseded = false;
};
std::optional<HaDiscovered> haDiscovered(const MqttSettings &settings, const QByteArray &topic, const QByteArray &payload);
