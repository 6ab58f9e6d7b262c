/*
 * Holds one MQTT message between its making and its publishing.
 */
#pragma once

#include <QByteArray>

struct MqttMessage
{
    QByteArray topic;
    QByteArray payload;
    bool retain = false;
};
