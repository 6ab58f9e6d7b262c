#pragma once

#include "cli/cli_option.h"
#include "cli/row_writer.h"
#include "outputs/plant_outputs.h"
#include "outputs/row_formats.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

struct Invocation;
struct Reading;
struct StationHealth;

// watch's options for its outputs: --format, --mqtt and its login, --metrics. Their values are
// checked together, after every option was read, by checkWatchOutputs.
QList<CliOption> watchOutputOptions();
void checkWatchOutputs(CommandLineCheck &check, const QStringList &arguments, Invocation &inv);
// What Home Assistant's discovery says of the watch the invocation runs: its stations, and
// when a station's value is too old to show.
void describeWatch(MqttSettings &mqtt, const Invocation &inv);

// Where a watch's readings go: a list of sinks built from the options, each handed every
// reading and every station's health: the plant's outputs that settings name (the metrics
// endpoint, the MQTT publisher), then the rows on standard output in format.
class WatchOutput
{
public:
    WatchOutput(const RowFormat &format, const OutputSettings &settings);
    ~WatchOutput();

    // The header row, the broker and the metrics endpoint; the exit code when one of them
    // failed (its message printed), else ExitDone.
    int open();
    // The reading's row, and the reading to the plant; false when standard output refused it.
    [[nodiscard]] bool write(const Reading &reading);
    void health(const StationHealth &health);
    // Whether anything takes the stations' health counts (the metrics endpoint).
    bool takesHealth() const;
    // The broker refused the login on a later connection: the watch cannot go on.
    bool failed();
    // What the outputs say at the end: what reached the broker, and what did not.
    void finish();

private:
    void sayMessages();

    const OutputSettings m_settings;
    RowWriter m_rows;
    std::unique_ptr<PlantOutputs> m_plant; // owns the plant's sinks
    std::vector<ReadingSink *> m_sinks;
};
