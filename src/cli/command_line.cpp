/*
 * Turns the argument list into an Invocation, or into a help text or an error with its exit code.
 * The arguments are first reordered so that negative numbers survive QCommandLineParser, then the
 * command is looked up in the command table, and the option readers fill the Invocation in a fixed
 * order. The help text, the parser's options and the choices for completion are built from the
 * same table and the same common options, so an entry added there reaches them all. An option is
 * identified throughout by the last of its names.
 */
#include "cli/command_line.h"

#include "cli/command_table.h"
#include "cli/exit_codes.h"
#include "cli/platform_texts.h"
#include "master/bus_rates.h"
#include "master/modbus_master.h"
#include "master/station_list.h"
#include "modbus/number_text.h"
#include "modbus/request_frame.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {

const char *const Introduction = "Commissioning and logging of a KV4730 light sensor over Modbus RTU, from scripts.";

const char *const Replies =
    "A reply is read until the length its first bytes announce, however it is cut into bursts\n"
    "(a USB adapter delivers them at its latency timer): --timeout for its first byte,\n"
    "--byte-timeout for each pause within it. A whole frame of another station (a late reply) is\n"
    "dropped, and the reply awaited past it.\n"
    "\n"
    "--port also takes a line at a distance: tcp://HOST:PORT (RTU over TCP, a serial device\n"
    "server's raw mode: its rate is set on the server), rfc2217://HOST:PORT (the rate set from\n"
    "here) or modbus-tcp://HOST[:502] (a Modbus TCP gateway; --station is the unit id). A file\n"
    "COMn beside comm.set whose one line is such a URL makes port n that line.";

// Ends in the middle of a line on purpose: the text for the plant's outputs, in a build that has
// them, continues the entry of code 3.
const char *const ExitCodes =
    "Exit codes:\n"
    "  0  done\n"
    "  1  diff: applying the profile would change the sensor\n"
    "  2  bad usage or a refused value (nothing was sent)\n"
    "  3  the port cannot be opened (missing, in use, permission, no connection) or went\n"
    "     away";
// Code 3 of the plant's outputs, in a build that has them.
const char *const PlantExitCodes =
    "; watch: the MQTT\n"
    "     broker refused the login, or --metrics cannot listen at its address";
// The leading line break closes the entry of code 3, whichever of the two pieces came before it.
const char *const MoreExitCodes =
    "\n"
    "  4  no reply\n"
    "  5  exception reply or malformed reply\n"
    "  6  standard output or the --stats-json file cannot be written (a full disk, a closed descriptor)\n"
    "  7  set-address refused: another sensor answers at NEW, or the replies at OLD or NEW are garbled;\n"
    "     calibrate refused: the factor it needs is outside its row's range\n"
    "  8  apply, calibrate: a write's echo or the read-back disagrees (the rows written are named)\n"
    "  9  calibrate: the readings did not follow the new factor; the old one was written back\n"
    "  10 commission: a sensor failed or was refused (the record says why)\n"
    "A watch exits 0 once any query was answered; with none answered, with the code of its last\n"
    "failure (4 or 5).";

// The help's closing paragraphs: how replies are read, the line's latency on this system, and
// the exit codes of this build.
QString details()
{
    // The pieces are joined without separators around the exit codes, as those bring their own
    // punctuation and line breaks.
    return QString::fromUtf8(Replies) + QStringLiteral("\n\n") + QString::fromUtf8(LatencyHelp) + QStringLiteral("\n\n")
           + QString::fromUtf8(ExitCodes) + (plantOutputsBuilt() ? QString::fromUtf8(PlantExitCodes) : QString())
           + QString::fromUtf8(MoreExitCodes);
}

// The options every command takes.
QList<CliOption> commonOptions()
{
    // Each of these names is used twice, for the option and, captured by copy, in its reader, so
    // that the two cannot differ.
    const QString port = QStringLiteral("port");
    const QString baud = QStringLiteral("baud");
    const QString timeout = QStringLiteral("timeout");
    const QString station = QStringLiteral("station");
    const QString adapter = QStringLiteral("adapter-latency");
    const QString statsJson = QStringLiteral("stats-json");
    const QString localEcho = QStringLiteral("local-echo");
    return {
        {QCommandLineOption(port, QString::fromUtf8(PortHelp),
                            QStringLiteral("P")),
         [port](CommandLineCheck &check, Invocation &inv) {
             // A port not given leaves inv.port empty, which resolveLineTarget can tell from one
             // that was typed. A value of blanks alone is refused; any other is kept as typed,
             // blanks included.
             if (!check.isSet(port))
                 return;
             inv.port = check.value(port);
             if (inv.port->trimmed().isEmpty())
                 check.fail(QStringLiteral("--port needs COMn or a device path"));
         }},
        {QCommandLineOption(baud, QStringLiteral("Baud rate, 8N1 (300-115200)."), QStringLiteral("B")),
         [baud](CommandLineCheck &check, Invocation &inv) {
             if (!check.isSet(baud))
                 return;
             // number fills a plain integer, while inv.baud is optional and has to stay empty when
             // no rate was typed. After a refused value the 0 does reach inv.baud, but the
             // recorded fault keeps that invocation from being used.
             qint32 rate = 0;
             check.number(baud, {300, 115200}, rate);
             inv.baud = rate;
         },
         {}, rateWords(commonRates())},
        {QCommandLineOption(station,
                            QStringLiteral("Station address, 1-%1 (default 1); watch: a list, 1,5,12-14.").arg(HighestStation),
                            QStringLiteral("N")),
         [station](CommandLineCheck &check, Invocation &inv) {
             // A command without station lists reads one number. An option not given takes this
             // way too, where number leaves the default as it is.
             if (!inv.command->stationList || !check.isSet(station))
                 return check.number(station, {1, HighestStation}, inv.station);
             QString error;
             if (const std::optional<std::vector<int>> list = parseStationList(check.value(station), HighestStation, &error)) {
                 // Both fields are set, so code that knows only one station gets the first: the
                 // list 5,7 gives station 5. front() needs a list with at least one entry whenever
                 // the parse succeeds.
                 inv.stations = *list;
                 inv.station = list->front();
             } else {
                 check.fail(QStringLiteral("--station: ") + error);
             }
         }},
        {QCommandLineOption(timeout,
                            QStringLiteral("Time-out for the first byte of a reply in ms, 1-60000 (default 1000; scan: "
                                           "the line's timing: the request on the wire, 3.5 characters of silence, "
                                           "--turnaround, the first byte, --adapter-latency)."),
                            QStringLiteral("MS")),
         [timeout](CommandLineCheck &check, Invocation &inv) {
             check.number(timeout, {1, 60000}, inv.timeoutMs);
             // Kept apart from the value because a typed 1000 looks the same as the default of
             // 1000.
             inv.timeoutGiven = check.isSet(timeout);
         }},
        numberOption(QStringLiteral("connect-timeout"),
                     QStringLiteral("A line at a distance (tcp://, rfc2217://, modbus-tcp://): how long the name's lookup "
                                    "and the connection may take in ms, 1-60000 (default %1).").arg(DefaultConnectTimeoutMs),
                     QStringLiteral("MS"), {1, 60000}, &Invocation::connectTimeoutMs),
        numberOption(QStringLiteral("byte-timeout"),
                     QStringLiteral("Longest pause within a reply in ms, 1-60000 (default %1).").arg(DefaultByteTimeoutMs),
                     QStringLiteral("MS"), {1, 60000}, &Invocation::byteTimeoutMs),
        numberOption(QStringLiteral("retries"), QStringLiteral("Tries after a missed or malformed reply, 0-100 (default 1; scan: 0)."),
                     QStringLiteral("N"), {0, 100}, &Invocation::retries),
        numberOption(QStringLiteral("turnaround"),
                     QStringLiteral("A sensor's time in ms from the end of a request to its reply's first byte (at least "
                                    "the 3.5 characters of silence after the request), 0-1000 (default %1): scan's wait "
                                    "for each station. It costs every silent address that long; a sensor slower than it "
                                    "is found by its late reply and asked again with a wait that covers it.")
                         .arg(ReplyDeadline::DefaultTurnaroundMs),
                     QStringLiteral("MS"), {0, 1000}, &Invocation::turnaroundMs),
        {QCommandLineOption(localEcho,
                            QStringLiteral("auto, on or off (default auto): an RS-485 adapter that hands back the request "
                                           "it sends, ahead of the reply. auto skips a copy of the request where it cannot "
                                           "be the reply, and always once the adapter has echoed; on always; off never."),
                            QStringLiteral("MODE")),
         [localEcho](CommandLineCheck &check, Invocation &inv) {
             if (!check.isSet(localEcho))
                 return;
             // The comparison is exact, so "Auto" is refused. The three words must agree with the
             // choices listed below, which are what the completion offers.
             const QString mode = check.value(localEcho);
             if (mode == QLatin1String("auto"))
                 inv.localEcho = LocalEcho::Auto;
             else if (mode == QLatin1String("on"))
                 inv.localEcho = LocalEcho::On;
             else if (mode == QLatin1String("off"))
                 inv.localEcho = LocalEcho::Off;
             else
                 check.fail(QStringLiteral("--local-echo takes auto, on or off, not '%1'").arg(mode));
         },
         {}, {QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("off")}},
        {QCommandLineOption(adapter,
                            QStringLiteral("What a USB adapter holds a reply's first byte back by, in ms, 0-1000 (default: %1).")
                                .arg(QString::fromUtf8(AdapterLatencyDefault)),
                            QStringLiteral("MS")),
         [adapter](CommandLineCheck &check, Invocation &inv) {
             if (!check.isSet(adapter))
                 return;
             // As with the baud rate, a local integer takes the number so that
             // inv.adapterLatencyMs stays empty when the option is absent. A typed 0 is thus
             // different from no option.
             int ms = 0;
             check.number(adapter, {0, 1000}, ms);
             inv.adapterLatencyMs = ms;
         }},
        {QCommandLineOption(statsJson, QStringLiteral("watch, scan: the bus health as JSON in FILE too, written at the end."),
                            QStringLiteral("FILE")),
         [statsJson](CommandLineCheck &check, Invocation &inv) {
             if (!check.isSet(statsJson))
                 return;
             inv.statsJson = check.value(statsJson);
             // A command that counts no health would have nothing to write. An empty name is
             // refused because runCli takes an empty statsJson to mean that no file was asked for.
             if (inv.command->health == CliCommand::Health::None)
                 check.fail(QStringLiteral("--stats-json belongs to watch and scan"));
             else if (inv.statsJson.isEmpty())
                 check.fail(QStringLiteral("--stats-json needs a file name"));
         }},
        flagOption(QStringLiteral("v"),
                   QStringLiteral("Every frame sent and received on standard error, and as DROP the bytes let go before a request."),
                   &Invocation::verbose),
    };
}

// "read", "[--registers N]": the command, its arguments, then each of its options.
QStringList synopsisParts(const CliCommand &command)
{
    // The parts stay separate words so that commandList can break a long synopsis between them and
    // not inside an option.
    QStringList words{command.name};
    words += command.arguments;
    for (const CliOption &o : command.options) {
        // A hidden option is still known to the parser; it is just not shown here.
        if (o.option.flags() & QCommandLineOption::HiddenFromHelp)
            continue;
        const QString value = o.shownValue.isEmpty() ? o.option.valueName() : o.shownValue;
        // An option with the value name N is shown as "[--name N]"; a flag has no value name and
        // is shown as "[--name]".
        words += QStringLiteral("[--%1%2]").arg(o.option.names().constLast(), value.isEmpty() ? QString() : u' ' + value);
    }
    return words;
}

// The list of commands in --help: each synopsis, its summary in a column beside it, or below
// it where the synopsis is too long for that column.
QString commandList()
{
    // A short entry keeps its synopsis in the first 30 characters, and its summary starts right
    // after them.
    constexpr qsizetype SummaryColumn = 30;
    const QString indent(SummaryColumn, u' ');
    QString text = QStringLiteral("Commands:");
    // A synopsis longer than a terminal's line goes on below at the summary column (where the
    // manual page, made from this text by help2man, reads it as the command's paragraph and not
    // as a command of its own); an option stays whole.
    constexpr qsizetype Width = 96;
    for (const CliCommand &command : commandTable()) {
        // The two blanks are the entry's indent. A size above 2 therefore means that a part has
        // been placed and the next needs a blank or a new row before it.
        QString line = QStringLiteral("  ");
        // Index in line of the first character of the current row; line itself may hold several
        // rows.
        qsizetype lineStart = 0;
        for (const QString &part : synopsisParts(command)) {
            // The 1 is the blank before the part. On a row of 90 characters a part of 5 still
            // fits, making 96, while one of 6 would make 97 and moves to a new row.
            if (line.size() > 2 && line.size() - lineStart + 1 + part.size() > Width) {
                line += u'\n' + indent;
                // The row starts just after the line break, so its 30 blanks of indent count
                // towards the width.
                lineStart = line.size() - SummaryColumn;
            } else if (line.size() > 2) {
                line += u' ';
            }
            line += part;
        }
        // At least two blanks must separate synopsis and summary: a line of 28 characters is
        // padded to 30, one of 29 puts its summary below. The size covers the whole entry, so a
        // synopsis that was wrapped also has its summary below.
        if (line.size() + 2 > SummaryColumn)
            line += u'\n' + indent;
        else
            line = line.leftJustified(SummaryColumn);
        // Line breaks within a summary get the same indent, which keeps its later rows in the
        // column.
        text += u'\n' + line + QString(command.summary).replace(u'\n', u'\n' + indent);
    }
    return text;
}

QString commandNames()
{
    QStringList names;
    for (const CliCommand &command : commandTable())
        names += command.name;
    // takeLast needs a table with at least one command. Names a, b and c become "a, b or c."
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last + u'.';
}

// QCommandLineParser takes "-1" for an option; a value of set may well be negative. Every
// argument that is no option (nor an option's value) goes after "--", in its order. valued:
// the options that take a value, as written ("--port").
QStringList withNumbersAsArguments(const QStringList &arguments, const QStringList &valued)
{
    // The first argument is the program's name, which QCommandLineParser expects in front and
    // skips.
    QStringList options = arguments.mid(0, 1);
    QStringList positional;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // What follows a typed "--" is positional as it stands. The marker itself is not copied,
        // because one is added at the end in any case.
        if (a == QLatin1String("--")) {
            positional += arguments.mid(i + 1);
            break;
        }
        // The value moves along with its option whatever it looks like, so the -5 in "--name -5"
        // stays with --name. The form "--name=value" is one argument, matches nothing in valued
        // and is kept whole by the next branch.
        if (valued.contains(a) && i + 1 < arguments.size()) {
            options << a << arguments.at(++i);
        } else if (a.startsWith(u'-') && !readNumber(a.toStdString())) {
            // "-v" is no number and lands here; "-5" reads as one and becomes positional.
            options << a;
        } else {
            positional << a;
        }
    }
    // As an example, "set X -5 --port COM3" becomes "--port COM3 -- set X -5", so the parser no
    // longer sees -5 as an option.
    return options + QStringList{QStringLiteral("--")} + positional;
}

// The commands that list the option, in the table's order.
QStringList commandsOwning(const QString &name)
{
    // Callers that take the first owner rely on the table's order, and on the name coming from an
    // option of the table, which makes the list non-empty.
    QStringList owners;
    for (const CliCommand &command : commandTable()) {
        for (const CliOption &o : command.options) {
            if (o.option.names().constLast() == name)
                owners += command.name;
        }
    }
    return owners;
}

// Every option the parser knows: the common ones, then each command's, which --help names
// its command before ("read: print registers ...").
QList<QCommandLineOption> allOptions()
{
    QList<QCommandLineOption> options;
    for (const CliOption &o : commonOptions())
        options += o.option;
    // An option of several commands (--csv) is one option of the parser; its first command's
    // description stands for all.
    for (const CliCommand &command : commandTable()) {
        for (const CliOption &o : command.options) {
            const QString name = o.option.names().constLast();
            const QStringList owners = commandsOwning(name);
            // The option is added only at its first owner, since the parser accepts a name just
            // once. Commands that share an option must therefore agree on whether it takes a
            // value.
            if (owners.first() != command.name)
                continue;
            // A copy, so the prefix with the owners' names goes into the parser's description and
            // not into the table.
            QCommandLineOption option = o.option;
            option.setDescription(owners.join(QStringLiteral(", ")) + QStringLiteral(": ") + option.description());
            options += option;
        }
    }
    return options;
}

// The command the first argument names and its arguments, or null with the reason.
const CliCommand *findCommand(const QStringList &positional, QString *error)
{
    // Must come before the loop, which looks at the first positional argument.
    if (positional.isEmpty()) {
        *error = QStringLiteral("no command given (see --help)");
        return nullptr;
    }
    for (const CliCommand &command : commandTable()) {
        if (positional.first() != command.name)
            continue;
        // The command's own name is not counted: three positional arguments are a command with
        // two. The number has to match exactly, so a command cannot have optional arguments.
        const qsizetype given = positional.size() - 1;
        if (given == command.arguments.size())
            return &command;
        *error = QStringLiteral("%1 takes %2 argument(s), not %3 (see --help)").arg(command.name).arg(command.arguments.size()).arg(given);
        // The name matched, so the search ends here; going on would replace this reason with
        // "unknown command".
        return nullptr;
    }
    *error = QStringLiteral("unknown command \"%1\" (see --help)").arg(positional.first());
    return nullptr;
}

// The invocation of a command: its options, the common ones, then the command's own arguments
// and what its options must agree on. Another command's option is refused.
Invocation readInvocation(CommandLineCheck &check, const CliCommand &command, const QStringList &arguments)
{
    Invocation inv;
    // Set before any reader runs, because those of --station and --stats-json look at the command.
    // The pointer is kept in the Invocation, so the table entry has to outlive it.
    inv.command = &command;
    // The loop passes over the command's own options too, but those have it among their owners.
    // Being checked first, a foreign option is reported ahead of a bad value elsewhere on the
    // line.
    for (const CliCommand &other : commandTable()) {
        for (const CliOption &o : other.options) {
            const QString name = o.option.names().constLast();
            const QStringList owners = commandsOwning(name);
            if (!owners.contains(command.name) && check.isSet(name))
                check.fail(QStringLiteral("--%1 belongs to %2").arg(name, owners.join(QStringLiteral(" and "))));
        }
    }
    // Common options come first, so a command's own readers already find the port, the station and
    // the time-outs in inv, and a fault in a common option is the one told.
    for (const CliOption &o : commonOptions())
        o.read(check, inv);
    for (const CliOption &o : command.options)
        o.read(check, inv);
    // Runs last to see every option's result. It also runs when a fault was recorded before, so it
    // may meet fields still at their defaults.
    if (command.check)
        command.check(check, arguments, inv);
    return inv;
}

} // namespace

QList<QCommandLineOption> commandLineOptions()
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    // The order matters: parseCommandLine takes help and version from the first two places.
    return QList<QCommandLineOption>{help, version} + allOptions();
}

QList<std::pair<QString, QStringList>> optionChoices()
{
    QList<CliOption> options = commonOptions();
    for (const CliCommand &command : commandTable())
        options += command.options;
    QList<std::pair<QString, QStringList>> choices;
    for (const CliOption &o : options) {
        const QString name = QStringLiteral("--") + o.option.names().constLast();
        // An option shared by several commands appears once, with the choices of the first entry
        // that has some. Options with a free value are left out.
        if (!o.choices.isEmpty() && std::none_of(choices.cbegin(), choices.cend(), [&](const auto &c) { return c.first == name; }))
            choices.append({name, o.choices});
    }
    return choices;
}

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Introduction) + QStringLiteral("\n\n") + commandList()
                                     + QStringLiteral("\n\n") + QString::fromUtf8(SettingsPlaces)
                                     + QStringLiteral("\n\n") + details());
    const QList<QCommandLineOption> options = commandLineOptions();
    // References into the constant list stay valid for the rest of the function, and are used
    // again below to ask whether the option was given.
    const QCommandLineOption &help = options[0];
    const QCommandLineOption &version = options[1];
    parser.addOptions(options);
    QStringList valued;
    for (const QCommandLineOption &option : options) {
        // Only the long form of the last name is listed, since withNumbersAsArguments compares
        // whole arguments with it. An option that takes a value but had no value name would be
        // missed, and its value would be moved behind "--".
        if (!option.valueName().isEmpty())
            valued += QStringLiteral("--") + option.names().constLast();
    }
    parser.addPositionalArgument(QStringLiteral("command"), commandNames(), QStringLiteral("command [arguments]"));

    ParsedCommandLine parsed;
    // The code for the error returns below; only help, version and a complete invocation replace
    // it.
    parsed.exitCode = ExitUsage;
    // parse reports a fault through errorText and leaves the exit to the caller, where process
    // would print the text and end the program itself.
    if (!parser.parse(withNumbersAsArguments(arguments, valued))) {
        parsed.error = parser.errorText();
        return parsed;
    }
    // Asked before the command is looked up, so --help works without one. With both options given,
    // the help is shown.
    if (parser.isSet(help) || parser.isSet(version)) {
        parsed.exitCode = ExitDone;
        parsed.output = parser.isSet(help) ? parser.helpText() : QStringLiteral("kv4730-cli %1").arg(QStringLiteral(KV4730_VERSION));
        return parsed;
    }

    const QStringList positional = parser.positionalArguments();
    // On failure the reason is already in parsed.error, so returning is enough.
    const CliCommand *command = findCommand(positional, &parsed.error);
    if (!command)
        return parsed;
    CommandLineCheck check(parser);
    const Invocation inv = readInvocation(check, *command, positional.mid(1));
    // Looked at once, after all readers have run. The partly filled inv is dropped, and the caller
    // sees an empty invocation with the error.
    if (!check.error().isEmpty()) {
        parsed.error = check.error();
        return parsed;
    }
    parsed.invocation = inv;
    parsed.exitCode = ExitDone;
    return parsed;
}
