#include "cli/command_table.h"

#include "cli/commands.h"
#include "cli/invocation.h"
#include "cli/parameter_arguments.h"
#include "cli/platform_texts.h"
#include "cli/watch_output.h"
#include "modbus/parameter_map.h"
#include "modbus/request_frame.h"
#include "master/bus_rates.h"

namespace {

CliOption timeStyleOption()
{
    const QString name = QStringLiteral("time");
    return {QCommandLineOption(name,
                               QStringLiteral("rfc3339 (default, 2026-12-31T09:30:18.123+08:00) or local "
                                              "(2026-12-31 09:30:18.123, local time without offset, which "
                                              "LibreOffice and Excel read as a date)."),
                               QStringLiteral("STYLE")),
            [name](CommandLineCheck &check, Invocation &inv) {
                if (!check.isSet(name))
                    return;
                const QString style = check.value(name);
                if (style == QLatin1String("local"))
                    inv.timeStyle = TimeStyle::Local;
                else if (style != QLatin1String("rfc3339"))
                    check.fail(QStringLiteral("--time takes rfc3339 or local, not \"%1\"").arg(style));
            },
            // The style that changes something.
            QStringLiteral("local")};
}

CliOption intervalOption()
{
    const QString name = QStringLiteral("interval");
    return {QCommandLineOption(name,
                               QStringLiteral("ms from one round's start to the next, 50-86400000 (default 1000), or 0: "
                                              "each query as soon as the last exchange ended."),
                               QStringLiteral("MS")),
            [name](CommandLineCheck &check, Invocation &inv) {
                check.number(name, {0, 86'400'000}, inv.intervalMs);
                if (inv.intervalMs > 0 && inv.intervalMs < 50)
                    check.fail(QStringLiteral("--interval takes 0 (each query as soon as the last exchange ended) "
                                              "or 50 to 86400000, not %1").arg(inv.intervalMs));
            }};
}

CliOption ratesOption()
{
    const QString name = QStringLiteral("bauds");
    return {QCommandLineOption(name,
                               QStringLiteral("the rates to scan: all (4800, 9600, 14400, 19200, the window's) or a "
                                              "list (9600,19200); default: --baud's."),
                               QStringLiteral("LIST")),
            [name](CommandLineCheck &check, Invocation &inv) {
                if (!check.isSet(name))
                    return;
                QString error;
                if (const std::optional<std::vector<qint32>> rates = parseRateList(check.value(name), &error))
                    inv.bauds = *rates;
                else
                    check.fail(error);
            }};
}

// Watch and scan write CSV alike: a header, then a row per reading or finding.
CliOption csvOption()
{
    return flagOption(QStringLiteral("csv"),
                      QStringLiteral("CSV with a header: time,station,lux (watch), station,baud,lux,note (scan)."),
                      &Invocation::csv);
}

void readAddresses(CommandLineCheck &check, const QStringList &arguments, Invocation &inv)
{
    const QString names[] = {QStringLiteral("old"), QStringLiteral("new")};
    int *targets[] = {&inv.oldAddress, &inv.newAddress};
    for (int i = 0; i < 2; ++i) {
        if (const std::optional<qint64> address = wholeNumber(arguments.at(i), {1, HighestStation}))
            *targets[i] = int(*address);
        else
            check.fail(QStringLiteral("set-address: the %1 address takes a whole number from 1 to %2, not \"%3\"")
                           .arg(names[i]).arg(HighestStation).arg(arguments.at(i)));
    }
}

void checkScanRange(CommandLineCheck &check, const QStringList &, Invocation &inv)
{
    // A silent station is the common case in a scan: it is not asked twice unless the operator says so.
    if (!check.isSet(QStringLiteral("retries")))
        inv.retries = 0;
    if (inv.from > inv.to)
        check.fail(QStringLiteral("--from %1 is above --to %2").arg(inv.from).arg(inv.to));
}

// apply and diff PROFILE: the profile read and checked whole before the line is opened.
void readProfileArgument(CommandLineCheck &check, const QStringList &arguments, Invocation &inv)
{
    QString error;
    inv.profile = readProfileFile(arguments.at(0), &error);
    if (!inv.profile)
        check.fail(error);
}

CliOption dryRunOption()
{
    return flagOption(QStringLiteral("dry-run"),
                      QStringLiteral("show what would be written, and write nothing."), &Invocation::dryRun);
}

} // namespace

const QList<CliCommand> &commandTable()
{
    static const QList<CliCommand> table{
        {QStringLiteral("read"), {},
         QStringLiteral("one measurement query: the lux, or registers 0..N-1 (N 1-%1)").arg(MaxMeasurementRegisters),
         {numberOption(QStringLiteral("registers"), QStringLiteral("print registers 0..N-1, N 1-%1.").arg(MaxMeasurementRegisters),
                       QStringLiteral("N"), {1, MaxMeasurementRegisters}, &Invocation::registers)},
         nullptr, runRead},
        {QStringLiteral("watch"), {},
         QStringLiteral("a round every MS ms (default 1000; 0: back to back), each station of\n"
                        "--station LIST queried in turn: time, station, lux; a station that\n"
                        "missed 3 rounds in a row is asked every 10th round until it answers;\n"
                        "%1 ends it with a summary and the bus health\n"
                        "on standard error; --format json or influx for programs, --mqtt and\n"
                        "--metrics for the plant")
             .arg(QString::fromUtf8(StopKeys)),
         QList<CliOption>{intervalOption(),
                          numberOption(QStringLiteral("count"), QStringLiteral("stop after N rounds (default: until stopped)."),
                                       QStringLiteral("N"), {1, 1'000'000'000}, &Invocation::count),
                          csvOption(),
                          timeStyleOption()}
             + watchOutputOptions(),
         checkWatchOutputs, runWatch, CliCommand::Health::EveryStation, true},
        {QStringLiteral("get"), {QStringLiteral("PARAM")},
         QStringLiteral("read a parameter: %1, or row 0-%2").arg(parameterNames()).arg(ParameterRowCount - 1),
         {}, readParameterArguments, runGet},
        {QStringLiteral("set"), {QStringLiteral("PARAM"), QStringLiteral("VALUE")},
         QStringLiteral("write a parameter (refused outside its range) and check the echo"),
         {}, readParameterArguments, runSet},
        {QStringLiteral("params"), {},
         QStringLiteral("read every parameter row in one request: name, value, register; --json:\n"
                        "as a profile that apply takes (see docs/commissioning.md)"),
         {flagOption(QStringLiteral("json"), QStringLiteral("the rows as a JSON profile."), &Invocation::json)},
         nullptr, runParams},
        {QStringLiteral("diff"), {QStringLiteral("PROFILE")},
         QStringLiteral("what apply PROFILE would change (\"scale 1.0000 -> 1.2500\"); exit 0\n"
                        "when nothing would, 1 when something would"),
         {}, readProfileArgument, runDiff},
        {QStringLiteral("apply"), {QStringLiteral("PROFILE")},
         QStringLiteral("write a profile: every value checked first (one out of range: nothing\n"
                        "is sent, exit 2), then only the rows that differ, each echo checked,\n"
                        "every row read back; prints what changed; a disagreeing echo or\n"
                        "read-back exits 8, naming the rows already written"),
         {dryRunOption()}, readProfileArgument, runApply},
        {QStringLiteral("address"), {},
         QStringLiteral("read the bus address (exactly one sensor may be on the line)"),
         {}, nullptr, runAddress},
        {QStringLiteral("set-address"), {QStringLiteral("OLD"), QStringLiteral("NEW")},
         QStringLiteral("change the bus address (1-%1), then query the new address; refused\n"
                        "where a sensor answers at NEW, or OLD or NEW give garbled bytes").arg(HighestStation),
         {}, readAddresses, runSetAddress},
        {QStringLiteral("scan"), {},
         QStringLiteral("query stations A..B (default 1-247) at each rate, each as long as the\n"
                        "line's timing says: station, rate, lux; a station that answers with an\n"
                        "exception is listed with it and counts as found; one that gives bytes\n"
                        "but no valid reply is listed as garbled, its likely causes on standard\n"
                        "error; the bus health at the end"),
         {numberOption(QStringLiteral("from"), QStringLiteral("first station (default 1)."), QStringLiteral("A"),
                       {1, 247}, &Invocation::from),
          numberOption(QStringLiteral("to"), QStringLiteral("last station (default 247)."), QStringLiteral("B"),
                       {1, 247}, &Invocation::to),
          ratesOption(),
          csvOption()},
         checkScanRange, runScan, CliCommand::Health::StationsHeard},
    };
    return table;
}
