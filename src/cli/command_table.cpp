/*
 * Builds the table of commands the program offers: a row joins a command's name, arguments and
 * help text to its options, its check and its run function. The helpers before the table make the
 * options, pairing a QCommandLineOption with a function that moves the typed value into an
 * Invocation field or reports a refusal through CommandLineCheck::fail. Rules that span several
 * options, or need the positional arguments, sit in a row's check function, which works on an
 * Invocation the options have already filled. The run function then finds the result in its
 * Session. Several helpers and fields serve more than one command, so a change to one can reach
 * several rows.
 */
#include "cli/command_table.h"

#include "cli/commands.h"
#include "cli/invocation.h"
#include "cli/parameter_arguments.h"
#include "cli/platform_texts.h"
#include "cli/watch_output.h"
#include "cli/word_choice.h"
#include "modbus/number_text.h"
#include "modbus/parameter_map.h"
#include "modbus/request_frame.h"
#include "master/bus_rates.h"
#include "outputs/row_formats.h"

namespace {

// The same TimeStyleWords table drives the lookup, the refusal text and the listed choices, so a
// style added there is accepted, explained and offered together.
CliOption timeStyleOption()
{
    // Held in a variable because the option, the lookup and the refusal must use the same
    // spelling. The lambda copies it: the table keeps the lambda long after this function has
    // returned, when a reference to a local would dangle.
    const QString name = QStringLiteral("time");
    return {QCommandLineOption(name,
                               QStringLiteral("rfc3339 (default, 2026-12-31T09:30:18.123+08:00) or local "
                                              "(2026-12-31 09:30:18.123, local time without offset, which "
                                              "LibreOffice and Excel read as a date)."),
                               QStringLiteral("STYLE")),
            [name](CommandLineCheck &check, Invocation &inv) {
                // Without --time the field is left alone, so the default is whatever Invocation
                // starts with, and the "default" named in the help text has to agree with it.
                if (!check.isSet(name))
                    return;
                const QString style = check.value(name);
                if (const std::optional<TimeStyle> chosen = chosenWord(TimeStyleWords, style))
                    inv.timeStyle = *chosen;
                else
                    check.fail(refusedWord(name, choiceWords(TimeStyleWords), style));
            },
            // The style that changes something.
            QStringLiteral("local"), choiceWords(TimeStyleWords)};
}

// The allowed values have a hole: 0 means back to back, 1 to 49 are refused, and 50 to 86400000
// are milliseconds. One range cannot say this, so the value is checked in two steps.
CliOption intervalOption()
{
    const QString name = QStringLiteral("interval");
    return {QCommandLineOption(name,
                               QStringLiteral("ms from one round's start to the next, 50-86400000 (default 1000), or 0: "
                                              "each query as soon as the last exchange ended."),
                               QStringLiteral("MS")),
            [name](CommandLineCheck &check, Invocation &inv) {
                // The outer bounds come first and let 0 through. With --interval 20 this step
                // passes and the next one refuses, since 20 is above 0 and below 50; with 0 or 50
                // both steps pass.
                check.number(name, {0, 86'400'000}, inv.intervalMs);
                if (inv.intervalMs > 0 && inv.intervalMs < 50)
                    check.fail(QStringLiteral("--interval takes 0 (each query as soon as the last exchange ended) "
                                              "or 50 to 86400000, not %1").arg(inv.intervalMs));
            }};
}

// Reads --bauds through parseRateList, whose own error text is handed back to valueOption as the
// complaint. The list lands in bauds, a separate field from the one rate that --baud gives.
CliOption ratesOption()
{
    CliOption rates = valueOption(QStringLiteral("bauds"),
                                  QStringLiteral("the rates to scan: all (4800, 9600, 14400, 19200, the window's) or a "
                                                 "list (9600,19200); default: --baud's."),
                                  QStringLiteral("LIST"), [](const QString &value, const CommandLineCheck &, Invocation &inv) {
                                      QString error;
                                      if (const std::optional<std::vector<qint32>> list = parseRateList(value, &error))
                                          inv.bauds = *list;
                                      return error;
                                  });
    // These are the words offered for the option, "all" ahead of the rates from sensorRates().
    // They do not limit the input: a list such as 9600,19200 is no single choice, yet it goes to
    // parseRateList like any other value.
    rates.choices = QStringList{QStringLiteral("all")} + rateWords(sensorRates());
    return rates;
}

// Watch and scan write CSV alike: a header, then a row per reading or finding.
CliOption csvOption()
{
    // One Invocation field is enough for both commands because a command line runs one command;
    // the header in use depends on which one that is.
    return flagOption(QStringLiteral("csv"),
                      QStringLiteral("CSV with a header: time,station,lux (watch), station,baud,lux,note,turnaround_ms (scan)."),
                      &Invocation::csv);
}

// Reads OLD and NEW of set-address. It counts on exactly two arguments being there, as the
// command's row declares; at() on a shorter list would be out of range.
void readAddresses(CommandLineCheck &check, const QStringList &arguments, Invocation &inv)
{
    // The two arrays run in step: index 0 is the old address in both the message and the target,
    // index 1 the new one. Reordering one without the other would swap the addresses or blame the
    // wrong argument.
    const QString names[] = {QStringLiteral("old"), QStringLiteral("new")};
    int *targets[] = {&inv.oldAddress, &inv.newAddress};
    for (int i = 0; i < 2; ++i) {
        // The lower bound is 1 because 0 is the Modbus broadcast address, which no single station
        // answers to. A refused argument leaves its target untouched, and the loop still goes on
        // to look at the other one.
        if (const std::optional<qint64> address = wholeNumber(arguments.at(i), {1, HighestStation}))
            *targets[i] = int(*address);
        else
            check.fail(QStringLiteral("set-address: the %1 address takes a whole number from 1 to %2, not \"%3\"")
                           .arg(names[i]).arg(HighestStation).arg(arguments.at(i)));
    }
}

// Runs once the options are read, because it compares --from with --to and the operator may give
// them in either order, or just one of them.
void checkScanRange(CommandLineCheck &check, const QStringList &, Invocation &inv)
{
    // A silent station is the common case in a scan: it is not asked twice unless the operator says so.
    if (!check.isSet(QStringLiteral("retries")))
        inv.retries = 0;
    // Equal ends are allowed and scan one station. With the defaults 1 and 247, --to 20 alone
    // gives 1 to 20, while --from 50 --to 20 is refused here rather than scanning nothing.
    if (inv.from > inv.to)
        check.fail(QStringLiteral("--from %1 is above --to %2").arg(inv.from).arg(inv.to));
}

// The profile read and checked whole before the line is opened.
void readProfile(CommandLineCheck &check, const QString &path, Invocation &inv)
{
    // Shared by apply, diff and commission. An empty inv.profile after the read is the sign of
    // failure, and the reader's own error becomes the message, so a bad file is refused as a
    // command line error.
    QString error;
    inv.profile = readProfileFile(path, &error);
    if (!inv.profile)
        check.fail(error);
}

// apply and diff PROFILE.
void readProfileArgument(CommandLineCheck &check, const QStringList &arguments, Invocation &inv)
{
    // PROFILE is the single argument that both rows declare, so index 0 is the path.
    readProfile(check, arguments.at(0), inv);
}

// A number with a fraction, read as every number the operator types is read.
CliOption decimalOption(const QString &name, const QString &description, const QString &valueName, double low,
                        double high, double Invocation::*field)
{
    // The lambda captures by value, since the name, the bounds and the member pointer must outlive
    // this call. The member pointer says which Invocation field to fill, which lets --reference
    // and --tolerance share the code.
    return {QCommandLineOption(name, description, valueName),
            [=](CommandLineCheck &check, Invocation &inv) {
                if (!check.isSet(name))
                    return;
                const std::optional<double> value = readNumber(check.value(name).toStdString());
                // The test for no value has to come first, as the comparisons dereference the
                // optional. Both bounds are themselves allowed: with 0.1 to 50, a tolerance of 50
                // passes and 50.5 is refused.
                if (!value || *value < low || *value > high)
                    return check.fail(QStringLiteral("--%1 takes a number from %2 to %3, not \"%4\"")
                                          .arg(name).arg(low).arg(high).arg(check.value(name)));
                // Reached after the checks alone, so a refused text never overwrites the field's
                // default.
                inv.*field = *value;
            }};
}

// "10-49": a range of whole numbers within bounds.
std::optional<std::pair<int, int>> wholeRange(const QString &text, Range bounds)
{
    // Exactly one hyphen must be present. "10-49" gives two parts; "10" gives one and "10-20-30"
    // three, and both are refused. A minus sign counts as a separator too, so negative ends cannot
    // be written.
    const QStringList ends = text.split(u'-');
    if (ends.size() != 2)
        return std::nullopt;
    const std::optional<qint64> low = wholeNumber(ends.at(0), bounds);
    const std::optional<qint64> high = wholeNumber(ends.at(1), bounds);
    // Both ends must lie within the bounds and be in rising order, though they may be equal:
    // "12-12" is a range of one, "49-10" is none. The caller words the message, as it knows the
    // option's name.
    if (!low || !high || *low > *high)
        return std::nullopt;
    return std::pair{int(*low), int(*high)};
}

// Used by calibrate and commission, where it is followed by recordFormatOption(). This option does
// the work for both: it stores the path and settles the format.
CliOption recordOptions()
{
    return valueOption(QStringLiteral("record"),
                       QStringLiteral("add a line per sensor or calibration to FILE (made when missing): CSV or "
                                      "JSON lines, by its extension (.csv, .jsonl) or --record-format."),
                       QStringLiteral("FILE"), [](const QString &value, const CommandLineCheck &check, Invocation &inv) {
                           inv.recordPath = value;
                           // An empty path is what the rest of the code takes as "no --record", so
                           // --record given with an empty name has to be refused here instead of
                           // passing for an absent option.
                           if (inv.recordPath.isEmpty())
                               return QStringLiteral("--record needs a file name");
                           const QString format = QStringLiteral("record-format");
                           QString error;
                           // An explicit --record-format is passed along when there is one;
                           // otherwise an empty QString is, which leaves the file's extension to
                           // decide. So out.csv needs no format, and a name with another extension
                           // needs --record-format.
                           if (const std::optional<RecordFormat> f =
                                   recordFormatOf(inv.recordPath, check.isSet(format) ? check.value(format) : QString(), &error))
                               inv.recordFormat = *f;
                           return error;
                       });
}

// Its value is not stored here, since the function behind --record reads it together with the
// path. What remains is to refuse the option when it stands alone.
CliOption recordFormatOption()
{
    return {QCommandLineOption(QStringLiteral("record-format"), QStringLiteral("csv or jsonl: the record's format."),
                               QStringLiteral("F")),
            [](CommandLineCheck &check, Invocation &inv) {
                // Looks at recordPath, so --record must have been read by then; that is why
                // recordOptions() stands ahead of recordFormatOption() in both rows.
                if (check.isSet(QStringLiteral("record-format")) && inv.recordPath.isEmpty())
                    check.fail(QStringLiteral("--record-format goes with --record"));
            },
            choiceWords(RecordFormatWords).join(u'|'), choiceWords(RecordFormatWords)};
}

// An option's own function returns quietly when the option is absent, so a required option such as
// --reference has to be demanded in the command's check.
void checkCalibrate(CommandLineCheck &check, const QStringList &, Invocation &)
{
    if (!check.isSet(QStringLiteral("reference")))
        check.fail(QStringLiteral("calibrate needs --reference LUX: what the reference meter reads beside the sensor"));
}

// The tests go from the missing option to the conflict between options, and stop at the first
// problem. The address test needs firstAddress and lastAddress, which mean something only once
// --addresses is known to be set.
void checkCommission(CommandLineCheck &check, const QStringList &, Invocation &inv)
{
    if (!check.isSet(QStringLiteral("addresses")))
        return check.fail(QStringLiteral("commission needs --addresses A-B: the addresses to give out"));
    if (inv.recordPath.isEmpty())
        return check.fail(QStringLiteral("commission needs --record FILE: where each sensor's record goes"));
    // A sensor given the factory address would be taken for the next new one.
    if (inv.factoryAddress >= inv.firstAddress && inv.factoryAddress <= inv.lastAddress)
        return check.fail(QStringLiteral("the factory address %1 lies within --addresses %2-%3")
                              .arg(inv.factoryAddress).arg(inv.firstAddress).arg(inv.lastAddress));
    // The file is read here and not in --profile's own function, which is empty, so it is opened
    // after the cheaper checks have passed. Without --profile, inv.profile stays empty and
    // commissioning applies no values.
    if (check.isSet(QStringLiteral("profile")))
        readProfile(check, check.value(QStringLiteral("profile")), inv);
}

// Shared by apply and commission, which both look at Invocation::dryRun.
CliOption dryRunOption()
{
    return flagOption(QStringLiteral("dry-run"),
                      QStringLiteral("show what would be written, and write nothing."), &Invocation::dryRun);
}

} // namespace

const QList<CliCommand> &commandTable()
{
    // Being a local static, the table is built once, on the first call, and lives until the
    // program ends. A row lists name, arguments, summary, options, check and run in the order of
    // CliCommand's fields; health and stationList come last and may be left off, as they have
    // defaults. Just watch and scan ask for a bus health report, and just watch takes a station
    // list. A null check means the command has nothing to verify beyond its options. The order of
    // the rows is the order --help shows.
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
                        "on standard error; --format %2 for programs%3")
             .arg(QString::fromUtf8(StopKeys), programRowFormatNames(),
                  plantOutputsBuilt() ? QStringLiteral(", --mqtt and\n--metrics for the plant") : QString()),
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
        {QStringLiteral("calibrate"), {},
         QStringLiteral("against a reference meter: the mean of N readings, the factor of --row\n"
                        "that makes it the reference (refused outside the row's range, exit 7),\n"
                        "written and its echo checked, N readings again; a result outside\n"
                        "the tolerance puts the old factor back and exits 9"),
         {decimalOption(QStringLiteral("reference"), QStringLiteral("the reference meter's lux beside the sensor (required)."),
                        QStringLiteral("LUX"), 0.1, 65534, &Invocation::referenceLux),
          numberOption(QStringLiteral("samples"), QStringLiteral("readings averaged, before and after, 1-1000 (default 10)."),
                       QStringLiteral("N"), {1, 1000}, &Invocation::samples),
          {QCommandLineOption(QStringLiteral("row"), QStringLiteral("the factor calibrated: scale (default) or correction."),
                              QStringLiteral("ROW")),
           [](CommandLineCheck &check, Invocation &inv) {
               // Unlike the other options here, a missing --row is given its default word and goes
               // through the same comparison. That default must therefore stay equal to
               // profileKey(0), or calibrate without --row would be refused.
               const QString row = check.isSet(QStringLiteral("row")) ? check.value(QStringLiteral("row")) : QStringLiteral("scale");
               // The words come from profileKey, the same names a profile uses, and what is stored
               // is the number of the parameter row, 0 or 3, not the word.
               if (row == profileKey(0))
                   inv.calibrationRow = 0;
               else if (row == profileKey(3))
                   inv.calibrationRow = 3;
               else
                   check.fail(QStringLiteral("--row takes scale or correction, not \"%1\"").arg(row));
           },
           QStringLiteral("scale|correction"), {profileKey(0), profileKey(3)}},
          decimalOption(QStringLiteral("tolerance"),
                        QStringLiteral("how far the readings after may be from the reference, in % of it, 0.1-50 (default "
                                       "2; never less than 1 lx, the reading's step)."),
                        QStringLiteral("PCT"), 0.1, 50, &Invocation::tolerancePercent),
          recordOptions(), recordFormatOption()},
         checkCalibrate, runCalibrate},
        {QStringLiteral("commission"), {},
         QStringLiteral("the production-line loop: wait for a sensor at the factory address,\n"
                        "give it the next free address of A-B, apply --profile, read and check\n"
                        "--expect-lux, add its record, OK or FAIL, wait until it is unplugged;\n"
                        "goes on after the record's last address; %1\n"
                        "ends it with a summary")
             .arg(QString::fromUtf8(StopKeys)),
         {{QCommandLineOption(QStringLiteral("addresses"), QStringLiteral("the addresses to give out, A-B within 1-%1 (required).")
                                                               .arg(HighestStation),
                              QStringLiteral("A-B")),
           [](CommandLineCheck &check, Invocation &inv) {
               // Silence is right here even though the option is required: checkCommission reports
               // its absence, so the operator gets one message about it.
               if (!check.isSet(QStringLiteral("addresses")))
                   return;
               // "10-49" stores 10 and 49, both included, which makes 40 addresses to give out.
               // Both fields are set together or not at all.
               if (const auto range = wholeRange(check.value(QStringLiteral("addresses")), {1, HighestStation})) {
                   inv.firstAddress = range->first;
                   inv.lastAddress = range->second;
               } else {
                   check.fail(QStringLiteral("--addresses takes A-B, 1 <= A <= B <= %1, not \"%2\"")
                                  .arg(HighestStation).arg(check.value(QStringLiteral("addresses"))));
               }
           }},
          numberOption(QStringLiteral("factory-address"), QStringLiteral("where a new sensor answers (default 1)."),
                       QStringLiteral("N"), {1, HighestStation}, &Invocation::factoryAddress),
          {QCommandLineOption(QStringLiteral("profile"), QStringLiteral("the profile applied to each sensor."), QStringLiteral("FILE")),
           [](CommandLineCheck &, Invocation &) {}},
          {QCommandLineOption(QStringLiteral("expect-lux"), QStringLiteral("the range the reading must lie in, MIN-MAX."),
                              QStringLiteral("MIN-MAX")),
           [](CommandLineCheck &check, Invocation &inv) {
               // Without the option expectLux stays empty, which commissioning takes as "accept
               // any valid reading".
               if (!check.isSet(QStringLiteral("expect-lux")))
                   return;
               // The result is stored before it is tested, as an empty optional already stands for
               // a refused text. The bounds span a full 16-bit register, so "200-800" is kept as
               // 200 and 800, and "200-70000" is refused.
               inv.expectLux = wholeRange(check.value(QStringLiteral("expect-lux")), {0, 65535});
               if (!inv.expectLux)
                   check.fail(QStringLiteral("--expect-lux takes MIN-MAX, 0 <= MIN <= MAX <= 65535, not \"%1\"")
                                  .arg(check.value(QStringLiteral("expect-lux"))));
           }},
          recordOptions(), recordFormatOption(), dryRunOption()},
         checkCommission, runCommission},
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
    // Callers get a reference to the one static list, so references to its rows stay good for the
    // whole run.
    return table;
}
