#pragma once

#include "cli/commission_record.h"
#include "cli/parameter_profile.h"
#include "cli/reading_time.h"
#include "master/modbus_master.h"
#include "outputs/plant_outputs.h"
#include "outputs/row_formats.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct CliCommand;

inline constexpr int DefaultConnectTimeoutMs = 3000;

// One run of kv4730-cli as the command line asks for it, every value checked: nothing that
// reaches a command can make it send a frame the operator did not ask for. A plain record at
// the bottom of the command line: the option tables and the parser (command_line.h) fill it,
// the commands above them read it.
struct Invocation
{
    const CliCommand *command = nullptr; // a row of commandTable()

    std::optional<QString> port;   // COMn or a device path; else comm.set's
    std::optional<qint32> baud;    // else comm.set's
    int station = 1;
    int timeoutMs = 1000;          // for the first byte of a reply
    bool timeoutGiven = false;
    int byteTimeoutMs = DefaultByteTimeoutMs; // for each pause within a reply
    int connectTimeoutMs = DefaultConnectTimeoutMs; // a line at a distance: lookup and connection
    int retries = 1;
    bool verbose = false;

    int registers = 0;             // read: 0 prints the lux alone
    int intervalMs = 1000;         // watch
    int count = 0;                 // watch: 0 runs until stopped
    bool csv = false;              // watch
    const RowFormat *format = &defaultRowFormat(); // watch
    bool haDiscovery = false;      // watch, with --mqtt
    OutputSettings outputs;        // watch: MQTT, metrics
    TimeStyle timeStyle = TimeStyle::Rfc3339; // watch
    int from = 1, to = 247;        // scan
    std::vector<qint32> bauds;     // scan: the rates to scan; empty: the line's own
    std::vector<int> stations;     // watch: the stations, in turn; empty: --station alone
    std::optional<int> adapterLatencyMs; // else found from the driver
    int turnaroundMs = ReplyDeadline::DefaultTurnaroundMs;
    LocalEcho localEcho = LocalEcho::Auto;
    QString statsJson;             // watch, scan: where the health goes as JSON; empty: nowhere

    int row = 0;                   // get, set
    std::uint16_t registerValue = 0; // set: what the row's register is to hold
    int oldAddress = 0, newAddress = 0; // set-address

    bool json = false;             // params: the rows as a profile
    std::optional<ParameterProfile> profile; // apply, diff, commission: read and checked before the line opens
    bool dryRun = false;           // apply, commission: nothing written

    double referenceLux = 0;       // calibrate: what the reference meter reads
    int samples = 10;              // calibrate: readings averaged before and after
    int calibrationRow = 0;        // calibrate: the scale (0) or the correction (3)
    double tolerancePercent = 2;   // calibrate: of the reference, at least 1 lx
    QString recordPath;            // calibrate, commission: where the job's record is added to
    RecordFormat recordFormat = RecordFormat::Csv;

    int firstAddress = 0, lastAddress = 0; // commission: the addresses given out
    int factoryAddress = 1;        // commission: where a new sensor answers
    std::optional<std::pair<int, int>> expectLux; // commission: the reading's range
};
