/*
 * Turns watch's output options into settings, then carries readings to the outputs those settings
 * name. watchOutputOptions declares the options, checkWatchOutputs judges their values together
 * and stores the result in the Invocation, and describeWatch works out the stations and the expiry
 * time for discovery. WatchOutput is then built from the settings: open fills one list of sinks,
 * write and health walk that list, and finish cuts it back to the rows before the plant outputs
 * are destroyed. m_plant stays null when neither MQTT nor metrics was asked for, and the methods
 * that use it test for that.
 */
#include "cli/watch_output.h"

#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"
#include "outputs/row_formats.h"

#include <algorithm>

namespace {

const QString Format = QStringLiteral("format");
const QString Mqtt = QStringLiteral("mqtt");
const QString MqttUser = QStringLiteral("mqtt-user");
const QString MqttPasswordFile = QStringLiteral("mqtt-password-file");
const QString MqttCaFile = QStringLiteral("mqtt-cafile");
const QString MqttQueue = QStringLiteral("mqtt-queue");
const QString HaDiscovery = QStringLiteral("ha-discovery");
const QString HaPrefix = QStringLiteral("ha-prefix");
const QString Metrics = QStringLiteral("metrics");
const QString InfluxMeasurement = QStringLiteral("influx-measurement");
const QString Tag = QStringLiteral("tag");

constexpr qint64 MinimumExpirySeconds = 10;

// The option's value is read with the others in checkWatchOutputs.
CliOption valueOption(const QString &name, const QString &description, const QString &valueName)
{
    return {QCommandLineOption(name, description, valueName), [](CommandLineCheck &, Invocation &) {}};
}

} // namespace

QList<CliOption> watchOutputOptions()
{
    // The choices come from the same table that findRowFormat's callers rely on for names, so a
    // format added there is offered here without another edit.
    QStringList formats;
    for (const RowFormat &format : rowFormats())
        formats += QLatin1String(format.name);
    CliOption format = valueOption(Format, rowFormatHelp(), QStringLiteral("F"));
    format.choices = formats;
    QList<CliOption> options{
        format,
        valueOption(Mqtt, QStringLiteral("publish each reading to an MQTT broker: mqtt://host[:port]/prefix or mqtts://...; "
                                         "<prefix>/<station>/lux and /state, <prefix>/status online or offline."),
                    QStringLiteral("URL")),
        valueOption(MqttUser, QStringLiteral("the broker's login; its password from --mqtt-password-file or %1.")
                                  .arg(QLatin1String(MqttPasswordVariable)),
                    QStringLiteral("USER")),
        valueOption(MqttPasswordFile, QStringLiteral("a file whose first line is the broker's password."), QStringLiteral("FILE")),
        valueOption(MqttCaFile, QStringLiteral("mqtts: the CA that signed the broker's certificate (default: the system's)."),
                    QStringLiteral("FILE")),
        valueOption(MqttQueue, QStringLiteral("readings kept while the broker is away, the oldest dropped first "
                                              "(default %1).").arg(DefaultMqttQueueLimit),
                    QStringLiteral("N")),
        flagOption(HaDiscovery, QStringLiteral("publish retained Home Assistant discovery configs, a device per station."),
                   &Invocation::haDiscovery),
        valueOption(HaPrefix, QStringLiteral("the discovery topics' prefix (default homeassistant)."), QStringLiteral("PREFIX")),
        valueOption(InfluxMeasurement, QStringLiteral("--format influx: the measurement (default kv4730)."), QStringLiteral("NAME")),
        valueOption(Tag, QStringLiteral("--format influx: a tag on every row, before the station; repeatable."),
                    QStringLiteral("KEY=VALUE")),
        valueOption(Metrics, QStringLiteral("serve /metrics for Prometheus at [ADDRESS:]PORT (default address 127.0.0.1)."),
                    QStringLiteral("ADDR")),
    };
    // The MQTT publisher's and the metrics endpoint's options are left out of --help where the
    // build has neither: they are still read, and refused as not part of this build.
    if (!plantOutputsBuilt()) {
        // An output option that depends on the plant build has to be named here too, or --help
        // goes on listing it in a build without those outputs.
        const QStringList plant{Mqtt, MqttUser, MqttPasswordFile, MqttCaFile, MqttQueue, HaDiscovery, HaPrefix, Metrics};
        for (CliOption &o : options) {
            if (plant.contains(o.option.names().constLast()))
                o.option.setFlags(o.option.flags() | QCommandLineOption::HiddenFromHelp);
        }
    }
    return options;
}

// Works in stages, each relying on the one before: the row format, the plant's outputs, then the
// influx series, which needs the format already chosen. inv.outputs is assigned only at the very
// end, so a refused command line leaves it untouched.
void checkWatchOutputs(CommandLineCheck &check, const QStringList &, Invocation &inv)
{
    if (check.isSet(Format)) {
        const QString format = check.value(Format);
        // Formats are compared by pointer from here on. --csv together with --format csv is
        // accepted because both lead to the same entry.
        inv.format = findRowFormat(format);
        if (!inv.format)
            check.fail(QStringLiteral("--format takes %1, not \"%2\"").arg(rowFormatNames(), format));
        else if (inv.csv && inv.format != findRowFormat(QStringLiteral("csv")))
            check.fail(QStringLiteral("--csv and --format %1 ask for two formats").arg(format));
    } else if (inv.csv) {
        inv.format = findRowFormat(QStringLiteral("csv"));
    }

    OutputRequest request;
    request.mqttUrl = check.value(Mqtt);
    request.mqttUser = check.value(MqttUser);
    request.mqttPasswordFile = check.value(MqttPasswordFile);
    request.mqttCaFile = check.value(MqttCaFile);
    request.haDiscovery = inv.haDiscovery;
    request.haPrefix = check.value(HaPrefix);
    // Without --mqtt-queue the request keeps its own initial value. With it, the number must lie
    // between 1 and 1000000.
    if (check.isSet(MqttQueue)) {
        int queue = DefaultMqttQueueLimit;
        check.number(MqttQueue, {1, 1'000'000}, queue);
        request.mqttQueue = queue;
    }
    request.metrics = check.value(Metrics);
    // A failure noted so far ends the check here, before values already known to be bad are judged
    // in combination.
    if (!check.error().isEmpty())
        return;
    QString error;
    std::optional<OutputSettings> settings = checkOutputRequest(request, QStringLiteral(KV4730_VERSION), &error);
    if (!settings) {
        check.fail(error);
        return;
    }
    if (check.isSet(InfluxMeasurement) || check.isSet(Tag)) {
        // This also refuses --tag when no format was given at all, since inv.format is then not
        // the influx entry. With both options set, the message names the measurement.
        if (inv.format != findRowFormat(QStringLiteral("influx"))) {
            check.fail(QStringLiteral("--%1 needs --format influx").arg(check.isSet(InfluxMeasurement) ? InfluxMeasurement : Tag));
            return;
        }
        // Reached with --tag alone, the measurement falls back to the default that the help text
        // states.
        const QString measurement = check.isSet(InfluxMeasurement) ? check.value(InfluxMeasurement) : QStringLiteral("kv4730");
        const std::optional<InfluxSeries> series = InfluxSeries::make(measurement, check.values(Tag), &error);
        if (!series) {
            check.fail(error);
            return;
        }
        settings->influx = *series;
    }
    if (settings->mqtt)
        settings->mqtt->supportUrl = QStringLiteral(KV4730_HOMEPAGE);
    inv.outputs = *settings;
}

// What discovery says of the watch: the stations it asks, and how soon a station's value is
// old. A round takes the interval, or longer when the stations' time-outs with their retries
// add up to more; a value is old after three rounds without a new one, and never sooner than
// 10 s, so that one late round or a broker's hiccup does not make it unavailable.
void describeWatch(MqttSettings &mqtt, const Invocation &inv)
{
    // Three stations with a 1000 ms time-out and 2 retries can take 3 * 1000 * 3 = 9000 ms. With
    // an interval of 5000 ms the round counts as 9000 ms and a value expires after 27 s. The
    // widening to qint64 comes before the multiplication, so large time-outs do not overflow int.
    mqtt.stations = inv.stations.empty() ? std::vector<int>{inv.station} : inv.stations;
    const qint64 worstRoundMs = qint64(mqtt.stations.size()) * inv.timeoutMs * (inv.retries + 1);
    const qint64 roundMs = std::max<qint64>(inv.intervalMs, worstRoundMs);
    // Adding 999 rounds up to whole seconds: a 3500 ms round gives 10500 ms, hence 11 s. A 1000 ms
    // round gives 3 s, which the minimum raises to 10 s.
    mqtt.expireAfterSeconds = int(std::max<qint64>((3 * roundMs + 999) / 1000, MinimumExpirySeconds));
}

// m_rows is built from the member m_settings rather than the parameter, which requires m_settings
// to stay declared before m_rows in the class.
WatchOutput::WatchOutput(const RowFormat &format, const OutputSettings &settings)
    : m_settings(settings), m_rows(format, m_settings)
{
}

WatchOutput::~WatchOutput() = default;

// Must succeed before the first write, as m_sinks is empty until then and readings would go
// nowhere. Standard output is tried first, so when it fails no plant output has been opened.
int WatchOutput::open()
{
    if (!m_rows.open())
        return reportOutputFailure();
    if (!m_settings.mqtt && !m_settings.metrics) {
        m_sinks = {&m_rows};
        return ExitDone;
    }
    PlantOutputs::Failure failure = PlantOutputs::Failure::None;
    QString error;
    m_plant = PlantOutputs::open(m_settings, &failure, &error);
    if (!m_plant) {
        // Before the first query: a watch that cannot deliver is not started.
        printErr(QStringLiteral("kv4730-cli: ") + error);
        return ExitPort;
    }
    // The sinks are raw pointers into m_plant and to m_rows. The rows go last, after the plant's
    // own.
    m_sinks = m_plant->sinks();
    m_sinks.push_back(&m_rows);
    // Whatever the outputs had to say while opening is printed now instead of waiting for the
    // first reading.
    sayMessages();
    return ExitDone;
}

// Each sink gets the reading even if standard output has failed, because the rows' state is looked
// at only after the loop. Trouble in the plant's outputs does not change the result; failed()
// reports a refused login.
bool WatchOutput::write(const Reading &reading)
{
    for (ReadingSink *sink : m_sinks)
        sink->reading(reading);
    if (m_plant)
        sayMessages();
    return !m_rows.failed();
}

void WatchOutput::health(const StationHealth &health)
{
    for (ReadingSink *sink : m_sinks)
        sink->health(health);
}

bool WatchOutput::takesHealth() const
{
    // MQTT alone does not count: with no metrics endpoint this is false even though m_plant
    // exists.
    return m_plant && m_settings.metrics;
}

// Prints pending messages before answering, so the explanation is on standard error by the time
// the caller stops the watch.
bool WatchOutput::failed()
{
    if (!m_plant)
        return false;
    sayMessages();
    return m_plant->loginRefused();
}

void WatchOutput::finish()
{
    if (!m_plant)
        return;
    // The plant's sinks die with m_plant below, so their pointers leave the list first. A later
    // write would otherwise call into destroyed objects; now it reaches the rows alone. A second
    // finish returns at the test above.
    m_sinks = {&m_rows};
    for (const QString &line : m_plant->finish())
        printErr(QStringLiteral("kv4730-cli: ") + line);
    m_plant.reset();
}

// Dereferences m_plant without a test: callers make sure that it is set.
void WatchOutput::sayMessages()
{
    for (const QString &line : m_plant->takeMessages())
        printErr(QStringLiteral("kv4730-cli: ") + line);
}
