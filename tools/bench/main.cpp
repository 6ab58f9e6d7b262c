// kv4730-bench: the figures a user or a maintainer decides by, each printed beside its
// reference from the same run. A section is one row of the table below.

#include "sections.h"

#include "app/fonts.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// main calls run for each selected row; a non-zero return ends the program with that exit code.
// name is what --only is matched against.
struct Section
{
    const char *name;
    const char *summary;
    int (*run)(const Options &);
};

// In the order they run.
const Section Sections[] = {
    {"exchanges", "round trip of one measurement exchange, the window beside libmodbus", runExchanges},
    {"tick", "CPU per polling tick at 50 ms, the window beside the floor program", runTick},
    {"trend", "导出CSV… of a full ring beside a plain writer", runTrend},
    {"cli", "kv4730-cli's read beside libmodbus, its scan beside the line's floor", runCli},
    {"read", "a one-shot kv4730-cli read's CPU beside a floor program on the same toolkit and mbpoll", runRead},
    {"bus", "kv4730-cli on the virtual bus: watch back to back beside libmodbus, scans beside the floor", runBus},
    {"outputs", "a watch's CPU with MQTT and metrics beside plain output", runOutputs},
    {"commission", "kv4730-cli commission per sensor at 9600 baud beside the floor of its exchanges", runCommission},
    {"remote", "kv4730-cli over ser2net and a Modbus TCP gateway beside libmodbus and the line's floor", runRemote},
};

struct NumberOption
{
    const char *name;
    // A pointer to member, so the constant table can say which field of Options a row sets before
    // any Options object exists. parse applies it to the object it is given.
    int Options::*value;
    int least;
    int most;
    const char *help;
};

// Both bounds are inclusive: --seconds takes 1 and 3600 but refuses 0 and 3601. The defaults named
// in the help texts are not set here, so a changed default needs its text changed too.
const NumberOption NumberOptions[] = {
    {"--count", &Options::count, 1, 1'000'000, "exchanges timed on each side (exchanges, cli; default 2000)"},
    {"--baud", &Options::baud, 1200, 115200, "the sensor keeps the timing of this rate (exchanges; default: none)"},
    {"--seconds", &Options::seconds, 1, 3600, "length of each measured round (tick; default 4)"},
    {"--rounds", &Options::rounds, 1, 100, "rounds of each side, taken in turn (tick; default 5)"},
};

// Goes to stderr, which leaves stdout to the figures. The lists come from the two tables, so a new
// row shows up here by itself.
void printUsage()
{
    std::fputs("Usage: kv4730-bench [--only SECTION] [OPTION N]...\n"
               "Runs the virtual sensor (kv4730-sim beside this program) and prints, section by section:\n",
               stderr);
    for (const Section &section : Sections)
        std::fprintf(stderr, "  %-12s %s\n", section.name, section.summary);
    std::fprintf(stderr, "  %-16s %s\n", "--only SECTION", "run that section alone");
    // The temporary string lives until the fprintf call is over, so its c_str() stays valid for
    // the call.
    for (const NumberOption &option : NumberOptions)
        std::fprintf(stderr, "  %-16s %s\n", (std::string(option.name) + " N").c_str(), option.help);
    std::fputs("The windows run on the offscreen platform unless QT_QPA_PLATFORM names another.\n", stderr);
}

// The options, with only naming a section or empty for all of them; false on anything else.
bool parse(const QStringList &args, Options *options, QString *only)
{
    // Arguments are taken as pairs of option and value after the program name, so a lone option at
    // the end is refused. When an option is repeated, the last value wins.
    for (int i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return false;
        const QString &name = args.at(i);
        const QString &value = args.at(i + 1);
        if (name == QLatin1String("--only")) {
            *only = value;
            // An unknown name has to be refused here: main would skip every section and still
            // return 0.
            if (std::none_of(std::begin(Sections), std::end(Sections),
                             [&](const Section &s) { return value == QLatin1String(s.name); }))
                return false;
            continue;
        }
        const auto option = std::find_if(std::begin(NumberOptions), std::end(NumberOptions),
                                         [&](const NumberOption &o) { return name == QLatin1String(o.name); });
        bool ok = false;
        const int number = value.toInt(&ok);
        // The end test comes first because least and most can only be read from a row that was
        // found.
        if (option == std::end(NumberOptions) || !ok || number < option->least || number > option->most)
            return false;
        options->*(option->value) = number;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window is driven on the offscreen platform unless told otherwise: it never appears.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks the platform plugin while this object is constructed, so the variable must be set
    // before it.
    QApplication app(argc, argv);
    installFontSubstitutes();
    Options options;
    QString only;
    // Looked for ahead of parse, which would refuse --help as an option without a value and turn
    // exit code 0 into 2.
    if (app.arguments().contains(QLatin1String("--help"))) {
        printUsage();
        return 0;
    }
    if (!parse(app.arguments(), &options, &only)) {
        printUsage();
        return 2;
    }
    bool first = true;
    for (const Section &section : Sections) {
        if (!only.isEmpty() && only != QLatin1String(section.name))
            continue;
        // One blank line between sections.
        if (!std::exchange(first, false))
            std::printf("\n");
        if (const int status = section.run(options); status != 0)
            return status;
        // Output to a pipe or file is buffered in blocks; flushing shows a finished section before
        // the next one starts its measurements.
        std::fflush(stdout);
    }
    return 0;
}
