#pragma once

#include <QString>

// What the command line sets for the sections; each section reads the options it names.
struct Options
{
    int count = 2000;    // exchanges, cli: exchanges timed on each side
    int baud = 0;        // exchanges: the sensor keeps the timing of this rate; 0: it answers at once
    int seconds = 4;     // tick: the measured stretch of one round
    int rounds = 5;      // tick: rounds of each side, taken in turn
};

// Each prints its figures beside their reference from the same run and returns the exit
// status: 0, or 1 with the reason on stderr.
int runExchanges(const Options &options);
int runTick(const Options &options);
int runTrend(const Options &options);
int runCli(const Options &options);
int runRead(const Options &options);
int runBus(const Options &options);
// What the outputs to the plant cost a watch: CPU per reading of kv4730-cli watch with MQTT
// (to Debian's mosquitto) and the metrics endpoint on, against the same watch with plain
// output, at 20 readings a second.
int runOutputs(const Options &options);
// kv4730-cli commission over a virtual jig at 9600 baud: time per sensor from its first answer to
// its record, beside the floor of its exchanges on the wire.
int runCommission(const Options &options);
// kv4730-cli over ser2net (RTU over TCP, RFC 2217) and a Modbus TCP gateway at 9600 baud: a watch
// back to back beside libmodbus over the same peer, and beside the line's floor.
int runRemote(const Options &options);
