#pragma once

#include "outputs/mqtt_target.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The environment variable that may hold the broker's password; a service reads it from a
// root-only file (systemd's EnvironmentFile).
inline constexpr char MqttPasswordVariable[] = "KV4730_MQTT_PASSWORD";
// Readings kept while the broker is away; past it the oldest go first.
inline constexpr int DefaultMqttQueueLimit = 10000;

struct MqttSettings
{
    MqttTarget target;
    QString caFile;                   // mqtts: the CA that signed the broker's certificate
    QString user;                     // empty: none
    std::optional<QByteArray> password;
    bool haDiscovery = false;
    QString haPrefix = QStringLiteral("homeassistant"); // the discovery topics' first levels
    int expireAfterSeconds = 0;       // discovery: a state older than this is unavailable (0: never)
    std::vector<int> stations;        // discovery: the stations the watch asks; others' configs are removed
    int queueLimit = DefaultMqttQueueLimit;
    QString version;                  // the program's, for the discovery configs' origin
    QString supportUrl;               // the program's home page, for the origin (empty: none)
};

// The password from passwordFile when one is named, else from KV4730_MQTT_PASSWORD when it is
// set, else none; false with the reason in error when the file cannot be read. The file's
// first line is the password (a final newline is not part of it).
bool readMqttPassword(const QString &passwordFile, std::optional<QByteArray> *password, QString *error);
