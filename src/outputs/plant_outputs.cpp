/*
 * Turns the command line's wishes into checked settings, and those into running outputs.
 * checkOutputRequest stops at the first value it refuses; otherwise it returns settings that may
 * name both outputs, one or neither. PlantOutputs::open passes them to the entry that
 * loadPlantOutputs finds in the plug-in and examines nothing in them itself, so the check has to
 * come first. Without KV4730_PLANT_OUTPUTS both functions remain, but a request for either output
 * is refused and open fails.
 */
#include "outputs/plant_outputs.h"

#include "outputs/ha_discovery.h"
#include "outputs/row_formats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

constexpr int LargestQueue = 1'000'000;

#if KV4730_PLANT_OUTPUTS
// The plug-in's entry, from the first directory that holds the plug-in: beside the program (a
// build tree, a copied folder), else where the package installs it, relative to the program's
// directory; nullptr with the reason in *error when neither has it or it does not load.
OpenPlantOutputs *loadPlantOutputs(QString *error)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    QStringList tried;
    // The first directory where the file exists decides: if the plug-in beside the program does
    // not load, the search ends there and the installed one is not tried.
    for (const QString &dir : {programDir.path(), programDir.filePath(QStringLiteral(KV4730_PLUGIN_DIR))}) {
        const QString path = QDir(dir).filePath(QStringLiteral(KV4730_PLUGIN_FILE));
        if (!QFileInfo::exists(path)) {
            tried.append(QDir::cleanPath(path));
            continue;
        }
        // The QLibrary object ends with this scope, but its destructor does not unload the
        // library, so the returned address stays valid. resolve loads the library itself and gives
        // null both when that fails and when the symbol is absent.
        QLibrary library(path);
        if (auto *entry = reinterpret_cast<OpenPlantOutputs *>(library.resolve(kOpenPlantOutputsSymbol)))
            return entry;
        *error = QStringLiteral("cannot load the outputs to the plant: %1").arg(library.errorString());
        return nullptr;
    }
    *error = QStringLiteral("cannot load the outputs to the plant: no %1").arg(tried.join(QStringLiteral(" nor ")));
    return nullptr;
}
#endif

} // namespace

bool plantOutputsBuilt()
{
#if KV4730_PLANT_OUTPUTS
    return true;
#else
    return false;
#endif
}

std::optional<OutputSettings> checkOutputRequest(const OutputRequest &request, const QString &version, QString *error)
{
    OutputSettings settings;
#if KV4730_PLANT_OUTPUTS
    // Metrics alone are a complete request, so they are settled before the branch below that
    // returns early without a broker URL.
    if (!request.metrics.isEmpty()) {
        settings.metrics = parseMetricsAddress(request.metrics, error);
        if (!settings.metrics)
            return std::nullopt;
    }
#else
    if (!request.mqttUrl.isEmpty() || !request.metrics.isEmpty()) {
        *error = QStringLiteral("--mqtt and --metrics are not part of this build; --format %1 feeds other programs")
                     .arg(programRowFormatNames());
        return std::nullopt;
    }
#endif
    if (request.mqttUrl.isEmpty()) {
        // These options mean nothing without a URL and are refused rather than ignored; the first
        // one given, in this order, is named. A password in the environment is not among them, so
        // it may stay set when no --mqtt is given.
        const std::pair<bool, const char *> needsMqtt[] = {
            {!request.mqttUser.isEmpty(), "--mqtt-user"}, {!request.mqttPasswordFile.isEmpty(), "--mqtt-password-file"},
            {!request.mqttCaFile.isEmpty(), "--mqtt-cafile"}, {request.haDiscovery, "--ha-discovery"},
            {!request.haPrefix.isEmpty(), "--ha-prefix"},
            {request.mqttQueue.has_value(), "--mqtt-queue"},
        };
        for (const auto &[given, option] : needsMqtt) {
            if (given) {
                *error = QStringLiteral("%1 needs --mqtt").arg(QLatin1String(option));
                return std::nullopt;
            }
        }
        return settings;
    }

    MqttSettings mqtt;
    const std::optional<MqttTarget> target = parseMqttUrl(request.mqttUrl, error);
    if (!target)
        return std::nullopt;
    mqtt.target = *target;
    if (!request.mqttCaFile.isEmpty()) {
        if (!mqtt.target.tls) {
            *error = QStringLiteral("--mqtt-cafile is for mqtts:// (TLS)");
            return std::nullopt;
        }
        const QFileInfo ca(request.mqttCaFile);
        if (!ca.isFile() || !ca.isReadable()) {
            *error = QStringLiteral("--mqtt-cafile %1: %2").arg(request.mqttCaFile,
                ca.exists() ? QStringLiteral("not a readable file") : QStringLiteral("no such file"));
            return std::nullopt;
        }
        mqtt.caFile = request.mqttCaFile;
    }
    // Has to come before the user check, which depends on whether a password was found.
    if (!readMqttPassword(request.mqttPasswordFile, &mqtt.password, error))
        return std::nullopt;
    mqtt.user = request.mqttUser;
    // The test is whether a password is set, not how long it is: a password file with an empty
    // first line still calls for a user.
    if (mqtt.password && mqtt.user.isEmpty()) {
        // MQTT 3.1.1 carries a password only with a user name.
        *error = request.mqttPasswordFile.isEmpty()
            ? QStringLiteral("%1 is set, but no --mqtt-user is given").arg(QLatin1String(MqttPasswordVariable))
            : QStringLiteral("--mqtt-password-file needs --mqtt-user");
        return std::nullopt;
    }
    if (request.mqttQueue) {
        if (*request.mqttQueue < 1 || *request.mqttQueue > LargestQueue) {
            *error = QStringLiteral("--mqtt-queue takes a whole number from 1 to %1").arg(LargestQueue);
            return std::nullopt;
        }
        mqtt.queueLimit = *request.mqttQueue;
    }
    mqtt.haDiscovery = request.haDiscovery;
    if (!request.haPrefix.isEmpty()) {
        if (!request.haDiscovery) {
            *error = QStringLiteral("--ha-prefix needs --ha-discovery");
            return std::nullopt;
        }
        mqtt.haPrefix = request.haPrefix;
    }
    if (mqtt.haDiscovery) {
        // The longest config topic: <ha-prefix>/sensor/<node>/station_247/config.
        const qsizetype tail = QStringLiteral("/sensor/%1/station_247/config").arg(haNodeId(mqtt.target.prefix)).toUtf8().size();
        // The fixed parts of the tail are 27 bytes, so a node id of 6 bytes makes it 33 and leaves
        // the prefix at most 65535 - 33 = 65502 bytes. The default prefix is checked too, as the
        // room left depends on the node id made from the --mqtt prefix.
        if (const QString fault = topicPrefixFault(mqtt.haPrefix.toUtf8(), tail); !fault.isEmpty()) {
            *error = QStringLiteral("--ha-prefix %1: %2").arg(mqtt.haPrefix.left(200), fault);
            return std::nullopt;
        }
    }
    // The stations, the expiry, the support URL and the influx series are not set here and keep
    // their defaults.
    mqtt.version = version;
    settings.mqtt = mqtt;
    return settings;
}

std::unique_ptr<PlantOutputs> PlantOutputs::open(const OutputSettings &settings, Failure *failure, QString *error)
{
#if KV4730_PLANT_OUTPUTS
    // Loaded once, and kept for as long as the program runs: the objects it makes live in it.
    static QString loadError;
    // The initialiser runs on the first call only, and a failure is kept as well: later calls
    // return the same error without another search. loadError has to be declared first, since the
    // initialiser writes to it.
    static OpenPlantOutputs *const entry = loadPlantOutputs(&loadError);
    if (!entry) {
        *failure = Failure::NotLoaded;
        *error = loadError;
        return nullptr;
    }
    return std::unique_ptr<PlantOutputs>(entry(settings, failure, error));
#else
    *failure = Failure::NotLoaded;
    *error = QStringLiteral("--mqtt and --metrics are not part of this build");
    return nullptr;
#endif
}
