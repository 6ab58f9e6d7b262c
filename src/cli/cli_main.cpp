/*
 * Carries one run from its arguments to its exit code: parse, resolve the line, open the stats
 * file, open the serial device or the network line, then run the command on a ModbusMaster over
 * it. A stage that fails prints its reason on standard error and returns at once, so a later stage
 * can rely on what the earlier ones made. The master counts into one BusHealth while the command
 * runs, and the report is drawn from it afterwards. Adapter tuning is made after a serial line
 * opens and undone after that report.
 */
#include "cli/cli_main.h"

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "master/frame_trace.h"
#include "cli/health_report.h"
#include "cli/command_line.h"
#include "cli/line_target.h"
#include "cli/line_tuning.h"
#include "cli/network_line.h"
#include "master/modbus_master.h"
#include "storage/program_data_dir.h"
#include "serial/serial_line.h"

#include <QDir>

#include <memory>

namespace {

// The system's own text in detail is shown just for a failure without a fixed sentence here.
QString openFailureText(SerialLine::OpenFailure failure, const QString &detail)
{
    switch (failure) {
    case SerialLine::OpenFailure::Missing:
        return QStringLiteral("the device does not exist");
    case SerialLine::OpenFailure::InUse:
        return QStringLiteral("the port is in use by another program");
    case SerialLine::OpenFailure::Permission:
        return QStringLiteral("permission denied; serial ports belong to the group dialout: "
                              "sudo usermod -aG dialout $USER, then log in again");
    case SerialLine::OpenFailure::NotSerial:
        return QStringLiteral("not a serial port");
    default:
        return detail;
    }
}

// The health table on standard error, and the JSON where --stats-json says; a file that
// could not be written turns a run that went well into an output failure.
int reportHealth(const BusHealth &health, const std::optional<LineErrorCounts> &lineErrors, bool silentInOneLine,
                 StatsFile *file, int exitCode)
{
    // A run stopped before its first request (a broker that refused the login) has no table.
    if (!health.empty()) {
        printErr(QStringLiteral("kv4730-cli: bus health:"));
        for (const QString &row : healthTable(health, lineErrors, silentInOneLine))
            printErr(row);
    }
    QString error;
    // The file is written even when the table was skipped for empty health. file is null when
    // --stats-json was not given.
    if (file && !file->write(healthJson(health, lineErrors), &error)) {
        printErr(QStringLiteral("kv4730-cli: ") + error);
        // A run that already failed keeps its code: exit code 4 stays 4, though the write error is
        // printed too.
        if (exitCode == ExitDone)
            return ExitOutput;
    }
    return exitCode;
}

} // namespace

int runCli(const QStringList &arguments)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    // The output is finished here because a run of --help or --version returns below, before the
    // finishOut at the end.
    if (!parsed.output.isEmpty() && (!printOut(parsed.output.trimmed()) || !finishOut()))
        return reportOutputFailure();
    if (!parsed.error.isEmpty())
        printErr(QStringLiteral("kv4730-cli: ") + parsed.error);
    // No invocation means either help shown, with ExitDone, or a fault, with ExitUsage; past this
    // line it can be dereferenced.
    if (!parsed.invocation)
        return parsed.exitCode;
    const Invocation &inv = *parsed.invocation;

    QString error;
    // A scan of named rates needs no rate of the settings file to begin with.
    const std::optional<qint32> baud = inv.baud || inv.bauds.empty() ? inv.baud : std::optional<qint32>(inv.bauds.front());
    // The rate passed on is --baud if given, else the first of inv.bauds: 9600 for the list 9600,
    // 19200. With neither it is empty.
    const std::optional<LineTarget> target = resolveLineTarget(inv.port, baud, programDataDir(), &error);
    if (!target) {
        printErr(QStringLiteral("kv4730-cli: ") + error);
        return ExitUsage;
    }

    // Refused before anything is sent: a run's health with nowhere to go is lost.
    std::unique_ptr<StatsFile> statsFile;
    if (!inv.statsJson.isEmpty()) {
        statsFile = std::make_unique<StatsFile>(inv.statsJson);
        if (!statsFile->open(&error)) {
            printErr(QStringLiteral("kv4730-cli: ") + error);
            return ExitUsage;
        }
    }

    const FrameTrace log(inv.verbose);
    ReplyDeadline timing;
    timing.baudRate = target->baudRate;
    timing.turnaroundNs = qint64(inv.turnaroundMs) * 1'000'000;
    SerialLine line;
    // Stays empty for a network line, which therefore has no error counts to report and nothing to
    // restore.
    std::optional<LineTuning> tuning;
    std::unique_ptr<NetworkLine> network;
    // Points at whichever line is opened. Both owners are declared before the master that uses the
    // link, so they are destroyed after it.
    LineLink *link = &line;
    if (target->url) {
        QString error;
        network = openNetworkLine(*target->url, inv, log, &timing, &error);
        if (!network) {
            printErr(QStringLiteral("kv4730-cli: ") + error);
            // The wording of the message picks the code: one that begins with "--" is about an
            // option and ends as bad usage, any other as a port failure.
            return error.startsWith(QLatin1String("--")) ? ExitUsage : ExitPort;
        }
        link = network->link();
    } else {
        QString detail;
        const SerialLine::OpenFailure failure = line.open(target->device, target->baudRate, &detail);
        if (failure != SerialLine::OpenFailure::None) {
            const QString shown = target->device == target->name
                ? target->name
                : QStringLiteral("%1 (%2)").arg(target->name, QDir::toNativeSeparators(target->device));
            printErr(QStringLiteral("kv4730-cli: cannot open %1: %2").arg(shown, openFailureText(failure, detail)));
            return ExitPort;
        }
        // Tuning needs the open line, and must come before the master is built, since the latency
        // it finds is part of the timing the master is given.
        tuning = tuneLine(line, target->device, inv.adapterLatencyMs, log);
        timing.adapterNs = qint64(tuning->adapterMs) * 1'000'000;
    }

    ModbusMaster master(*link, timing, log, inv.byteTimeoutMs);
    master.setLocalEcho(inv.localEcho);
    BusHealth health;
    master.countInto(&health);
    int exitCode = inv.command->run(Session{master, inv, *target, health});
    if (inv.command->health != CliCommand::Health::None)
        exitCode = reportHealth(health, tuning ? tuning->errorsSinceStart(line) : std::nullopt,
                                inv.command->health == CliCommand::Health::StationsHeard, statsFile.get(), exitCode);
    // Restored only after the report, which reads the error counts through the same tuning and
    // line.
    if (tuning)
        tuning->restore(line);
    // A command that met a failing output has said so and returned its code.
    if (exitCode != ExitOutput && !finishOut())
        return reportOutputFailure();
    return exitCode;
}
