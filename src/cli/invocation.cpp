/*
 * Turns the raw argument list into a checked Invocation, or into an exit code with a text to
 * print. The arguments are first reordered so that negative numbers survive QCommandLineParser,
 * then help and version are answered, then the command is looked up in a table that also fixes how
 * many arguments it takes. After that the options are read one by one through a Checker, which
 * keeps the first complaint and lets the rest run on. The command's own arguments are checked
 * last, against the parameter rows or the address range. The Invocation is handed over only when
 * no check has complained, so its fields may hold half-checked values until then.
 */
#include "cli/invocation.h"

#include "cli/exit_codes.h"
#include "cli/modbus_master.h"
#include "modbus/number_text.h"
#include "modbus/parameter_map.h"
#include "modbus/request_frame.h"
#include "master/bus_rates.h"
#include "master/station_list.h"

#include <QCommandLineParser>

#include <cmath>

namespace {

// %1: the most registers a query reads; %2: the highest station.
const char *const Description =
    "Commissioning and logging of a KV4730 light sensor over Modbus RTU, from scripts.\n"
    "\n"
    "Commands:\n"
    "  read [--registers N]        one measurement query: the lux, or registers 0..N-1 (N 1-%1)\n"
    "  watch [--interval MS] [--count N] [--csv] [--time local]\n"
    "                              a query every MS ms (default 1000, at least 50): time, station, lux;\n"
    "                              Ctrl-C (or SIGTERM, SIGHUP) ends it with a summary on standard error\n"
    "  get PARAM                   read a parameter: scale, mode, upload-interval, correction, or row 0-5\n"
    "  set PARAM VALUE             write a parameter (refused outside its range) and check the echo\n"
    "  address                     read the bus address (exactly one sensor may be on the line)\n"
    "  set-address OLD NEW         change the bus address (1-%2), then query the new address\n"
    "  scan [--from A] [--to B]    query stations A..B (default 1-247) with a short time-out; a station\n"
    "                              that answers with an exception is listed with it and counts as found\n"
    "\n"
    "Without --port and --baud the window's comm.set gives them: beside the program, or in\n"
    "~/.config/kv4730-tool when installed; COMn links are looked up in the same place.\n"
    "\n"
    "A reply is read until the length its first bytes announce, however it is cut into bursts\n"
    "(a USB adapter delivers them at its latency timer): --timeout for its first byte,\n"
    "--byte-timeout for each pause within it.\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  2  bad usage or a refused value (nothing was sent)\n"
    "  3  the port cannot be opened (missing, in use, permission) or went away\n"
    "  4  no reply\n"
    "  5  exception reply or malformed reply\n"
    "  6  standard output cannot be written (a full disk, a closed descriptor)\n"
    "A watch exits 0 once any query was answered; with none answered, with the code of its last\n"
    "failure (4 or 5).";

// Both ends are allowed values: {1, 247} takes 1 and 247 and refuses 0 and 248.
struct Range
{
    qint64 minimum;
    qint64 maximum;
};

// A whole number in the range, read as every number the operator types is read.
std::optional<qint64> wholeNumber(const QString &text, Range range)
{
    const std::optional<double> value = readNumber(text.toStdString());
    // The range test comes before the cast because converting a double that does not fit into
    // qint64 is undefined. An infinity equals its own floor but fails the range, and a NaN is
    // unequal to itself and fails the first comparison. 12.0 passes as 12, 12.5 is refused.
    if (!value || *value != std::floor(*value) || *value < double(range.minimum) || *value > double(range.maximum))
        return std::nullopt;
    return qint64(*value);
}

// Collects the outcome of many checks so that the parser can run them in a row without testing
// after each. Once an error is held, option() leaves its target alone and later errors are
// dropped, so the order of the calls decides which complaint the operator sees.
class Checker
{
public:
    // The parser is kept by reference: it must outlive the Checker and have parsed already.
    explicit Checker(const QCommandLineParser &parser) : m_parser(parser) {}

    // The option's value as a whole number in range, or the default when it is not given.
    template <typename T>
    void option(const QString &name, Range range, T &value)
    {
        // An option that is not given leaves value as it came in, so the caller's initial value is
        // the default. The same happens after an earlier error, when the result is thrown away
        // anyway.
        if (!m_parser.isSet(name) || !m_error.isEmpty())
            return;
        const QString text = m_parser.value(name);
        const std::optional<qint64> number = wholeNumber(text, range);
        if (!number)
            return fail(QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                            .arg(name).arg(range.minimum).arg(range.maximum).arg(text));
        // The cast checks nothing; the caller's range has to fit into T.
        value = T(*number);
    }

    void fail(const QString &error)
    {
        // The first error wins, so that a follow-up complaint cannot hide the cause.
        if (m_error.isEmpty())
            m_error = error;
    }
    QString error() const { return m_error; }

private:
    // Reference to the caller's parser, not owned.
    const QCommandLineParser &m_parser;
    // Empty means that no check has failed so far; a failure must therefore come with a text.
    QString m_error;
};

// Finds a row by its exact, case-sensitive name first, then by its number. Rows without a name are
// skipped in the first pass and can be reached by number only. Anything else gives nullopt, and
// the caller words the error.
std::optional<int> parameterRow(const QString &text)
{
    const auto &rows = parameterRows();
    for (int row = 0; row < ParameterRowCount; ++row) {
        if (!rows[std::size_t(row)].name.empty() && text == QLatin1String(rows[std::size_t(row)].name.data(),
                                                                         qsizetype(rows[std::size_t(row)].name.size())))
            return row;
    }
    // Row numbers count from 0, so the last one allowed is one below the count.
    if (const std::optional<qint64> row = wholeNumber(text, {0, ParameterRowCount - 1}))
        return int(*row);
    return std::nullopt;
}

// What get and set take: "scale, mode, upload-interval, correction, or a row 0-5".
QString parameterChoices()
{
    // The names come from the same table that parameterRow() searches, so the message cannot offer
    // a name that would be refused. Nameless rows are covered by the number range at the end.
    QStringList names;
    for (const ParameterRow &row : parameterRows()) {
        if (!row.name.empty())
            names += QLatin1String(row.name.data(), qsizetype(row.name.size()));
    }
    return names.join(QStringLiteral(", ")) + QStringLiteral(", or a row 0-%1").arg(ParameterRowCount - 1);
}

// The value a row's register is to hold, or why it is refused: outside the range of the
// row's hint, or finer than the register can hold.
std::optional<std::uint16_t> parameterValue(int row, const QString &text, QString *error)
{
    // row is used as an index without a check, so it must come from parameterRow().
    const ParameterRow &r = parameterRows()[std::size_t(row)];
    const QString range = QString::fromStdString(parameterRangeText(row));
    const QString hint = QString::fromUtf8(r.hint.data(), qsizetype(r.hint.size()));
    const std::optional<double> value = readNumber(text.toStdString());
    if (!value) {
        *error = QStringLiteral("\"%1\" is not a number; row %2 takes %3 (%4)").arg(text).arg(row).arg(range, hint);
        return std::nullopt;
    }
    if (*value < r.minimum || *value > r.maximum) {
        *error = QStringLiteral("%1 is outside the range %2 of row %3 (%4)").arg(text, range).arg(row).arg(hint);
        return std::nullopt;
    }
    // Counts the value in units of the row's last decimal place. With 2 decimals, 1.25 becomes 125
    // and is accepted, while 1.255 becomes 125.5 and is refused as too fine.
    const double steps = *value * std::pow(10.0, r.decimals);
    // The product is seldom exact in binary: 0.29 times 100 comes out just below 29. The small
    // tolerance lets such values pass, where a test for equality would refuse them.
    if (std::fabs(steps - std::nearbyint(steps)) > 1e-6) {
        *error = r.decimals == 0 ? QStringLiteral("row %1 takes whole numbers, not %2").arg(row).arg(text)
                                 : QStringLiteral("row %1 takes at most %2 decimals, not %3").arg(row).arg(r.decimals).arg(text);
        return std::nullopt;
    }
    // The last gate: a value may be in range and coarse enough and still have no register form.
    // nullopt is then passed on with its own message, so *error is filled on each path that
    // returns nothing.
    const std::optional<std::uint16_t> encoded = parameterRegister(scaledParameter(row, *value));
    if (!encoded)
        *error = QStringLiteral("%1 cannot be sent in row %2").arg(text).arg(row);
    return encoded;
}

// QCommandLineParser takes "-1" for an option; a value of set may well be negative. Every
// argument that is no option (nor an option's value) goes after "--", in its order. valued:
// the options that take a value, as written ("--port").
QStringList withNumbersAsArguments(const QStringList &arguments, const QStringList &valued)
{
    // The first entry is the program's name, which QCommandLineParser expects and skips; it has to
    // stay in front. For example "prog set correction -1 --port COM4" becomes "prog --port COM4 --
    // set correction -1".
    QStringList options = arguments.mid(0, 1);
    QStringList positional;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--")) {
            // What follows the operator's own "--" is taken over untouched, even if it looks like
            // an option. The marker itself is dropped because one is put in again at the end.
            positional += arguments.mid(i + 1);
            break;
        }
        if (valued.contains(a) && i + 1 < arguments.size()) {
            // An option's value travels with it whatever it looks like, so "--interval -5" keeps
            // its -5 and is refused later by the range check, not counted as an argument of the
            // command.
            options << a << arguments.at(++i);
        } else if (a.startsWith(u'-') && !readNumber(a.toStdString())) {
            // Only a dash that does not begin a number marks an option. This also covers
            // "--port=COM4", which carries its value in the same argument.
            options << a;
        } else {
            positional << a;
        }
    }
    // Behind "--" the parser takes everything as positional, which is what keeps -1 from being
    // read as an option.
    return options + QStringList{QStringLiteral("--")} + positional;
}

// One command as typed, with the exact number of arguments that must follow it. Optional settings
// are options and do not count here.
struct CommandName
{
    const char *name;
    Invocation::Command command;
    int arguments;
};

// The count is relied on later: the switch in parseCommandLine() reads args.at(0) and args.at(1)
// without a check of its own.
constexpr CommandName Commands[] = {
    {"read", Invocation::Command::Read, 0},       {"watch", Invocation::Command::Watch, 0},
    {"get", Invocation::Command::Get, 1},         {"set", Invocation::Command::Set, 2},
    {"address", Invocation::Command::Address, 0}, {"set-address", Invocation::Command::SetAddress, 2},
    {"scan", Invocation::Command::Scan, 0},
};

// Options that belong to one command only.
struct CommandOption
{
    const char *option;
    Invocation::Command command;
};

// An option with a single owner is listed here and refused for the other commands. --csv is
// missing because two commands take it; parseCommandLine() checks it by hand.
constexpr CommandOption CommandOptions[] = {
    {"registers", Invocation::Command::Read}, {"interval", Invocation::Command::Watch},
    {"count", Invocation::Command::Watch},
    {"time", Invocation::Command::Watch},
    {"from", Invocation::Command::Scan},      {"to", Invocation::Command::Scan},
    {"bauds", Invocation::Command::Scan},
};

// The reverse lookup, for messages. A command without a row in the table gives an empty string,
// not a null pointer.
const char *commandName(Invocation::Command command)
{
    for (const CommandName &c : Commands) {
        if (c.command == command)
            return c.name;
    }
    return "";
}

} // namespace

// The result has three forms: an invocation with ExitDone, a text in output with ExitDone for help
// and version, or an error with ExitUsage. Nothing is printed or opened here.
ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description).arg(MaxMeasurementRegisters).arg(HighestStation));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QList<QCommandLineOption> options{
        help,
        version,
        {QStringLiteral("port"), QStringLiteral("COMn (the COMn link where comm.set lives, else /dev/ttyS<n-1>) or a device path."), QStringLiteral("P")},
        {QStringLiteral("baud"), QStringLiteral("Baud rate, 8N1 (300-115200)."), QStringLiteral("B")},
        {QStringLiteral("station"), QStringLiteral("Station address, 1-%1 (default 1).").arg(HighestStation), QStringLiteral("N")},
        {QStringLiteral("timeout"), QStringLiteral("Time-out for the first byte of a reply in ms, 1-60000 (default 1000; scan: the reply's time on the wire + 20 ms)."), QStringLiteral("MS")},
        {QStringLiteral("byte-timeout"), QStringLiteral("Longest pause within a reply in ms, 1-60000 (default %1).").arg(DefaultByteTimeoutMs), QStringLiteral("MS")},
        {QStringLiteral("retries"), QStringLiteral("Tries after a missed or malformed reply, 0-100 (default 1; scan: 0)."), QStringLiteral("N")},
        {QStringLiteral("v"), QStringLiteral("Every frame sent and received on standard error, and as DROP the bytes let go before a request.")},
        {QStringLiteral("registers"), QStringLiteral("read: print registers 0..N-1, N 1-%1.").arg(MaxMeasurementRegisters), QStringLiteral("N")},
        {QStringLiteral("interval"), QStringLiteral("watch: ms between queries, 50-86400000 (default 1000)."), QStringLiteral("MS")},
        {QStringLiteral("count"), QStringLiteral("watch: stop after N queries (default: until stopped)."), QStringLiteral("N")},
        {QStringLiteral("csv"), QStringLiteral("watch: CSV with a header time,station,lux.")},
        {QStringLiteral("time"), QStringLiteral("watch: rfc3339 (default, 2026-12-31T09:30:18.123+08:00) or local "
                                                "(2026-12-31 09:30:18.123, local time without offset, which "
                                                "LibreOffice and Excel read as a date)."), QStringLiteral("STYLE")},
        {QStringLiteral("from"), QStringLiteral("scan: first station (default 1)."), QStringLiteral("A")},
        {QStringLiteral("to"), QStringLiteral("scan: last station (default 247)."), QStringLiteral("B")},
        {QStringLiteral("bauds"), QStringLiteral("scan: all or a list of rates."), QStringLiteral("LIST")},
        {QStringLiteral("adapter-latency"), QStringLiteral("adapter allowance."), QStringLiteral("MS")},
        {QStringLiteral("turnaround"), QStringLiteral("turnaround."), QStringLiteral("MS")},
        {QStringLiteral("stats-json"), QStringLiteral("health JSON."), QStringLiteral("FILE")},
    };
    parser.addOptions(options);
    // Gathered from the option list itself, so that a new option with a value name is known to
    // withNumbersAsArguments() at once. Without it the option's value would be sorted among the
    // command's arguments.
    QStringList valued;
    for (const QCommandLineOption &option : options) {
        if (!option.valueName().isEmpty())
            valued += QStringLiteral("--") + option.names().constLast();
    }
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("read, watch, get, set, address, set-address or scan."),
                                 QStringLiteral("command [arguments]"));

    ParsedCommandLine parsed;
    // Failure is the preset; the paths that succeed change it, so an early return with an error
    // needs to set the text alone.
    parsed.exitCode = ExitUsage;
    if (!parser.parse(withNumbersAsArguments(arguments, valued))) {
        parsed.error = parser.errorText();
        return parsed;
    }
    // Answered before the command is looked for, so --help works on its own. An unknown option
    // beside it is still reported first, by the parse above.
    if (parser.isSet(help)) {
        parsed.exitCode = ExitDone;
        parsed.output = parser.helpText();
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.exitCode = ExitDone;
        parsed.output = QStringLiteral("kv4730-cli %1").arg(QStringLiteral(KV4730_VERSION));
        return parsed;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        parsed.error = QStringLiteral("no command given (see --help)");
        return parsed;
    }
    const CommandName *command = nullptr;
    for (const CommandName &c : Commands) {
        if (positional.first() == QLatin1String(c.name))
            command = &c;
    }
    if (!command) {
        parsed.error = QStringLiteral("unknown command \"%1\" (see --help)").arg(positional.first());
        return parsed;
    }
    const QStringList args = positional.mid(1);
    // Too many arguments are refused as well as too few, so a stray word cannot be overlooked in a
    // command that writes.
    if (args.size() != command->arguments) {
        parsed.error = QStringLiteral("%1 takes %2 argument(s), not %3 (see --help)")
                           .arg(QLatin1String(command->name)).arg(command->arguments).arg(args.size());
        return parsed;
    }

    Invocation inv;
    inv.command = command->command;
    Checker check(parser);
    // Runs before the values are read, so "read --interval 5" is told that --interval belongs to
    // watch and not that 5 is a poor interval.
    for (const CommandOption &o : CommandOptions) {
        if (parser.isSet(QLatin1String(o.option)) && o.command != inv.command)
            check.fail(QStringLiteral("--%1 belongs to %2").arg(QLatin1String(o.option), QLatin1String(commandName(o.command))));
    }
    if (parser.isSet(QStringLiteral("port"))) {
        inv.port = parser.value(QStringLiteral("port"));
        // An empty name is refused here instead of counting as not given. The text is stored as
        // typed; resolveLineTarget() does the trimming.
        if (inv.port->trimmed().isEmpty())
            check.fail(QStringLiteral("--port needs COMn or a device path"));
    }
    if (parser.isSet(QStringLiteral("baud"))) {
        // inv.baud is filled only when the option was given, so that its absence can still be told
        // from a rate. The 0 remains only after a failed check, and then inv is not handed over.
        qint32 baud = 0;
        check.option(QStringLiteral("baud"), {300, 115200}, baud);
        inv.baud = baud;
    }
    // Only watch takes a list of stations. Without --station it goes to the other branch, where
    // option() changes nothing and the default station stays.
    if (inv.command == Invocation::Command::Watch && parser.isSet(QStringLiteral("station"))) {
        QString error;
        if (const auto list = parseStationList(parser.value(QStringLiteral("station")), HighestStation, &error))
            inv.stations = *list;
        else
            check.fail(QStringLiteral("--station: ") + error);
        // A list of one also sets the plain station field, so both fields name the same station.
        if (inv.stations.size() == 1)
            inv.station = inv.stations.front();
    } else {
        check.option(QStringLiteral("station"), {1, HighestStation}, inv.station);
    }
    if (parser.isSet(QStringLiteral("bauds"))) {
        QString error;
        if (const auto rates = parseRateList(parser.value(QStringLiteral("bauds")), &error))
            inv.bauds = *rates;
        else
            check.fail(error);
    }
    // Kept optional because 0 ms is a value the operator may ask for; it cannot double as "not
    // given".
    if (parser.isSet(QStringLiteral("adapter-latency"))) {
        int ms = 0;
        check.option(QStringLiteral("adapter-latency"), {0, 1000}, ms);
        inv.adapterLatencyMs = ms;
    }
    check.option(QStringLiteral("turnaround"), {0, 1000}, inv.turnaroundMs);
    if (parser.isSet(QStringLiteral("stats-json")))
        inv.statsJson = parser.value(QStringLiteral("stats-json"));
    check.option(QStringLiteral("timeout"), {1, 60000}, inv.timeoutMs);
    // Tells a typed 1000 from the default 1000, since a scan has another default, worked out from
    // the line's rate.
    inv.timeoutGiven = parser.isSet(QStringLiteral("timeout"));
    check.option(QStringLiteral("byte-timeout"), {1, 60000}, inv.byteTimeoutMs);
    // A scan does not repeat a query unless told to: a range of mostly silent stations would take
    // twice as long with the usual single retry. An explicit --retries is read by the next call.
    if (inv.command == Invocation::Command::Scan && !parser.isSet(QStringLiteral("retries")))
        inv.retries = 0;
    check.option(QStringLiteral("retries"), {0, 100}, inv.retries);
    inv.verbose = parser.isSet(QStringLiteral("v"));
    // Starts at 1, as 0 in the field stands for "the lux alone" and is reached by leaving the
    // option out.
    check.option(QStringLiteral("registers"), {1, MaxMeasurementRegisters}, inv.registers);
    check.option(QStringLiteral("interval"), {0, 86'400'000}, inv.intervalMs);
    // The range above has to admit 0, so the gap from 1 to 49 is closed here. 20 is refused, 0 and
    // 50 pass. After a failed range check the field still holds 1000 and no second complaint
    // arises.
    if (inv.intervalMs > 0 && inv.intervalMs < 50)
        check.fail(QStringLiteral("--interval takes 0 (each query as soon as the last ended) or 50 to 86400000, not %1").arg(inv.intervalMs));
    if (parser.isSet(QStringLiteral("csv")) && inv.command != Invocation::Command::Watch && inv.command != Invocation::Command::Scan)
        check.fail(QStringLiteral("--csv belongs to watch and scan"));
    // 0 is refused because the field's 0 means "until stopped"; typed by hand it would turn a
    // limit into none.
    check.option(QStringLiteral("count"), {1, 1'000'000'000}, inv.count);
    inv.csv = parser.isSet(QStringLiteral("csv"));
    if (parser.isSet(QStringLiteral("time"))) {
        const QString style = parser.value(QStringLiteral("time"));
        // rfc3339 needs no assignment, being the default of the field; any other word is an error.
        if (style == QLatin1String("local"))
            inv.timeStyle = TimeStyle::Local;
        else if (style != QLatin1String("rfc3339"))
            check.fail(QStringLiteral("--time takes rfc3339 or local, not \"%1\"").arg(style));
    }
    check.option(QStringLiteral("from"), {1, 247}, inv.from);
    check.option(QStringLiteral("to"), {1, 247}, inv.to);
    // Compared after both are read, with defaults filled in: "--from 200 --to 100" is refused,
    // while "--from 200" alone scans 200 to 247.
    if (inv.from > inv.to)
        check.fail(QStringLiteral("--from %1 is above --to %2").arg(inv.from).arg(inv.to));

    switch (inv.command) {
    case Invocation::Command::Get:
    case Invocation::Command::Set:
        // get and set share the lookup of the row; only set goes on to a value.
        if (const std::optional<int> row = parameterRow(args.at(0))) {
            inv.row = *row;
        } else {
            check.fail(QStringLiteral("unknown parameter \"%1\": %2").arg(args.at(0), parameterChoices()));
            // Without a row there is no range to check the value against, so set stops here too.
            break;
        }
        if (inv.command == Invocation::Command::Set) {
            QString error;
            if (const std::optional<std::uint16_t> value = parameterValue(inv.row, args.at(1), &error))
                inv.registerValue = *value;
            else
                check.fail(QStringLiteral("set: ") + error);
        }
        break;
    case Invocation::Command::SetAddress: {
        const QString names[] = {QStringLiteral("old"), QStringLiteral("new")};
        // Walks both addresses through one check; names and targets must keep the same order as
        // the arguments, old before new.
        int *targets[] = {&inv.oldAddress, &inv.newAddress};
        for (int i = 0; i < 2; ++i) {
            if (const std::optional<qint64> address = wholeNumber(args.at(i), {1, HighestStation}))
                *targets[i] = int(*address);
            else
                check.fail(QStringLiteral("set-address: the %1 address takes a whole number from 1 to %2, not \"%3\"")
                               .arg(names[i]).arg(HighestStation).arg(args.at(i)));
        }
        break;
    }
    default:
        break;
    }

    // The one place where the collected checks take effect. Returning here keeps the invocation
    // empty and the exit code at ExitUsage.
    if (!check.error().isEmpty()) {
        parsed.error = check.error();
        return parsed;
    }
    parsed.invocation = inv;
    parsed.exitCode = ExitDone;
    return parsed;
}
