#pragma once

#include <QString>

#include <optional>

// Where the readings go: mqtt://host[:port]/prefix or mqtts://host[:port]/prefix.
struct MqttTarget
{
    QString host;
    int port = 1883;
    bool tls = false;
    QString prefix; // topics are <prefix>/<station>/lux, <prefix>/<station>/state, <prefix>/status
};

inline constexpr char DefaultMqttPrefix[] = "kv4730";

// The URL as the operator gives it, or why it is refused (error). No user or password in it:
// a command line is readable by every user of the machine.
std::optional<MqttTarget> parseMqttUrl(const QString &text, QString *error);

// An MQTT topic is a length-prefixed string: 65535 bytes at most.
inline constexpr qsizetype LongestMqttTopic = 65535;

// Why topics cannot start with these levels, or empty when they can: no wildcards, no empty
// level, UTF-8 that a broker takes, and room for what follows (`longestTail` bytes).
QString topicPrefixFault(const QByteArray &utf8, qsizetype longestTail);
