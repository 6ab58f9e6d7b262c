#pragma once

#include "outputs/influx_row.h"
#include "outputs/metrics_address.h"
#include "outputs/mqtt_settings.h"
#include "outputs/reading_sink.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>


// What the operator asked of the outputs, as written on the command line.
struct OutputRequest
{
    QString mqttUrl;           // empty: no MQTT
    QString mqttUser;
    QString mqttPasswordFile;
    QString mqttCaFile;
    bool haDiscovery = false;
    QString haPrefix;          // empty: homeassistant
    std::optional<int> mqttQueue;
    QString metrics;           // empty: no metrics endpoint
};

// The request checked: what the outputs will do, the password read.
struct OutputSettings
{
    std::optional<MqttSettings> mqtt;
    std::optional<MetricsAddress> metrics;
    InfluxSeries influx;       // --format influx: the measurement and the tags of every row
};

// Whether this build has the MQTT publisher and the metrics endpoint (a build without their
// libraries, such as Windows', has neither, and its help does not offer them).
bool plantOutputsBuilt();

// The request's values checked before anything is opened; none, with the reason in error, when
// one is refused (an option that needs --mqtt without it, a bad URL or address, a password
// file that cannot be read, a password without a user).
std::optional<OutputSettings> checkOutputRequest(const OutputRequest &request, const QString &version, QString *error);

// The MQTT publisher and the metrics endpoint that a watch hands its readings to. They live in
// a plug-in (kv4730-plant-outputs.so, plant_parts.h), loaded by open the first time a watch asks
// for one of them: every other command, a one-shot read above all, loads none of their libraries
// (libmosquitto, prometheus-cpp, civetweb, OpenSSL). A build without those libraries (Windows)
// has no plug-in: checkOutputRequest refuses --mqtt and --metrics there.
class PlantOutputs
{
public:
    enum class Failure { None, LoginRefused, CannotListen, NotLoaded };

    // Opens what the settings name: the metrics endpoint listening, the broker's first answer
    // awaited for a moment (a broker not there yet is no failure: the readings wait for it).
    static std::unique_ptr<PlantOutputs> open(const OutputSettings &settings, Failure *failure, QString *error);
    virtual ~PlantOutputs() = default;

    // What it is made of, each handed the watch's readings and health: the metrics endpoint,
    // then the MQTT publisher, those the settings name. They live as long as this object.
    virtual std::vector<ReadingSink *> sinks() = 0;
    // What the outputs have to tell the operator since the last call, one line each.
    virtual QStringList takeMessages() = 0;
    // The broker refused the login, now or on a later connection: the watch cannot go on.
    virtual bool loginRefused() const = 0;
    // Ends them: the queue flushed while the broker is there, the offline status published.
    // Returns the closing lines (what was delivered, dropped, left).
    virtual QStringList finish() = 0;
};

// The plug-in's entry, exported under this name: what open returns, or nullptr with *failure and
// *error set. The caller owns the object.
using OpenPlantOutputs = PlantOutputs *(const OutputSettings &settings, PlantOutputs::Failure *failure, QString *error);
inline constexpr char kOpenPlantOutputsSymbol[] = "kv4730OpenPlantOutputs";
