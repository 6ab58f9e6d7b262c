#pragma once

#include "outputs/mqtt_message.h"

#include <QString>

// Home Assistant's MQTT discovery: a retained config under homeassistant/ per station makes
// that sensor a device of its own, with an illuminance entity in lx fed from the station's
// state topic. An unanswered query makes the entity unknown (its lux is null), never a stale
// number; the program's offline status makes it unavailable.
MqttMessage haDiscoveryConfig(const QString &prefix, int station, const QString &version);
