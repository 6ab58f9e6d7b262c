/*
 * Turns the command line into a filled Options, or into the first error met. parseOptions walks
 * the arguments once, checks each value by itself with small parsers that accept a text only as a
 * whole, and stores the result. Checks that involve two options wait until the loop has ended, so
 * options may come in any order. Those checks rest on Options::busAddresses, which works out from
 * the finished Options which stations exist and so gives a reliable answer only after the loop.
 */
#include "options.h"

#include "station_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

// The extern declaration in the header gives this const pointer external linkage; without it a
// const at namespace scope would be visible in this file only. The ranges and defaults in the text
// are repeated by hand from the checks in parseOptions and the initial values in Options, so a
// change there needs one here too.
const char *const kUsage =
    "Usage: kv4730-sim [options]\n"
    "A virtual KV4730 light sensor: a Modbus RTU slave on a pseudo-terminal, reached through\n"
    "the link COMn that it makes in a directory.\n"
    "\n"
    "Options:\n"
    "  --com N            name of the link: COMN (1-16, default 4)\n"
    "  --dir DIR          directory of the link (default: the directory of this program, or\n"
    "                     ~/.config/kv4730-tool when installed, where the tool looks)\n"
    "  --address A        bus address at start (1-249, default 1)\n"
    "  --stations LIST    a bus: several sensors on the one line, at these addresses\n"
    "                     (\"1,5,12-14\"), each with its own parameters, light and upload\n"
    "                     timer; all answer the address read at once, and the replies collide\n"
    "  --noise P          a line fault: one bit flipped in a fraction P (0-1) of the frames\n"
    "                     sent, the same frames and bits on every run with --seed\n"
    "  --silent LIST      a fault: these stations (addresses at start) hear, and carry out\n"
    "                     writes, but never send\n"
    "  --turnaround MS, --turnaround STATION:MS\n"
    "                     a sensor's time from the end of a request to its reply's first byte\n"
    "                     (0-10000; never less than the 3.5 characters of silence by which it\n"
    "                     knows the request has ended): for all sensors, or for one; may be\n"
    "                     repeated. Default 4 ms, each reply drawn within 0.5 ms either side;\n"
    "                     a value given is kept exactly (0: at once after the silence)\n"
    "  --late STATION:MS  a fault: this station answers MS ms later than its turnaround\n"
    "                     (1-10000); may be repeated. The others go on hearing and answering,\n"
    "                     so a late reply may collide with another station's\n"
    "  --echo             a fault: the master's RS-485 adapter keeps its receiver on while it\n"
    "                     sends, so the master reads back its own request before the reply\n"
    "  --twin LIST        a fault: a second sensor at each of these addresses; both answer,\n"
    "                     the twin a character later, and the frames collide (bitwise AND)\n"
    "  --line-baud B      a fault: the rate the sensors speak; a frame the master sends at\n"
    "                     another rate (as it set the line) is misheard, and so is what they\n"
    "                     send; every fault is named in the log at the frame it hit and\n"
    "                     counted per station in the last lines when the sensor ends\n"
    "  --unplug STATION:N a fault: this station is unplugged after N requests to it (1-10000);\n"
    "                     may be repeated\n"
    "  --no-effect LIST   a fault: these parameters (0-5: 0 the scale, 3 the correction) are\n"
    "                     stored, echoed and read back, but change no reading\n"
    "  --jig FILE         a production jig: FILE holds the number of the sensor plugged in\n"
    "                     (a new number: a fresh sensor with factory parameters; 0 or no\n"
    "                     file: none), read before each frame; the log names what each\n"
    "                     sensor held when it was unplugged\n"
    "  --jig-address A    where a sensor in the jig answers at first (1-249, default 1)\n"
    "  --lux X            fixed light level in lux (0-65535) instead of the daylight curve\n"
    "  --seed S           seed of the noise, for repeatable runs\n"
    "  --baud B           keep the timing of a line at B baud (10 bits per byte, 3.5\n"
    "                     characters of silence between frames); without it, answer at once\n"
    "  --interval-unit MS\n"
    "                     length of one step of the upload-interval parameter, in ms\n"
    "                     (1-60000, default 1000: the interval counts seconds)\n"
    "  --pieces MS        deliver every frame sent in bursts MS ms apart (1-1000), as a USB\n"
    "                     adapter's latency timer does: by default cut after byte 3 and in\n"
    "                     the middle; each frame cut says so in the log\n"
    "  --split-after LIST\n"
    "                     with --pieces: cut after these byte counts instead (\"1,5\", 1-255)\n"
    "  --help             this text\n"
    "  --version          the version of this program\n";

namespace {

// Both bounds are inclusive. from_chars skips no leading space and takes no plus sign, and the
// comparison of end refuses anything left after the number, so " 12", "+12", "12x" and an empty
// text all give nullopt. A number too large for T sets the error instead of wrapping round into
// the range.
template <typename T>
std::optional<T> parseWhole(std::string_view text, T low, T high)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(std::string_view text, double low, double high)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "nan" and "inf". A NaN compares false with both bounds and would pass
    // the range test, so isfinite has to refuse it.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)
        || value < low || value > high)
        return std::nullopt;
    return value;
}

// "3" or "1,5": byte counts after which a frame is cut (from 1), or parameters (from 0).
std::optional<std::vector<std::size_t>> parseCuts(std::string_view text, std::size_t lowest = 1)
{
    std::vector<std::size_t> cuts;
    // Each turn reads the text up to the next comma, then drops that piece and the comma. "1,5"
    // gives 1, then 5 with no comma left, which ends the loop. An empty text, a trailing comma or
    // a doubled one leaves an empty piece, which parseWhole refuses, and one bad piece fails the
    // whole list. Order and duplicates stay as given.
    for (;;) {
        const std::size_t comma = text.find(',');
        const auto cut = parseWhole<std::size_t>(text.substr(0, comma), lowest, 255);
        if (!cut)
            return std::nullopt;
        cuts.push_back(*cut);
        if (comma == std::string_view::npos)
            return cuts;
        text.remove_prefix(comma + 1);
    }
}

// "5:30": a station and a delay in ms, or a number of requests.
std::optional<std::pair<std::uint8_t, int>> parseStationMs(std::string_view text, int lowestMs)
{
    // The split is at the first colon, so "5:30:1" leaves "30:1" as the number and is refused, as
    // are ":30" and "5:".
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto station = parseWhole<int>(text.substr(0, colon), 1, 249);
    const auto ms = parseWhole<int>(text.substr(colon + 1), lowestMs, 10000);
    if (!station || !ms)
        return std::nullopt;
    // The range check up to 249 comes before this cast, so the station always fits in eight bits.
    return std::pair{static_cast<std::uint8_t>(*station), *ms};
}

// The range is only text for the message and is not compared with anything; each caller has to
// word it to match the limits it gave the parser.
OptionError badValue(std::string_view option, std::string_view value, std::string_view range)
{
    return {std::string("invalid value '") + std::string(value) + "' for " + std::string(option)
            + " (expected " + std::string(range) + ")"};
}

} // namespace

// The first bad argument ends the parse, so an Options comes back only when each argument and each
// combination checked below has passed. --help and --version merely set a flag: parsing goes on,
// and an error further along is returned in their place.
std::variant<Options, OptionError> parseOptions(int argc, const char *const argv[])
{
    Options options;
    // Held apart from options.pieces, because --split-after may come before the --pieces it
    // belongs to, and --pieces stores a new ReplyPieces that would wipe out cuts already placed
    // there.
    std::optional<std::vector<std::size_t>> cuts;
    // Options::address starts as 1, so its value cannot tell "--address 1" from no --address at
    // all; the conflict with --stations needs to know which it was.
    bool addressGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--version") {
            options.version = true;
            continue;
        }
        if (option == "--echo") {
            options.faults.echo = true;
            continue;
        }
        // Options without a value have to be matched above this test, or --echo as the last
        // argument would be reported as lacking one. From here on each option takes exactly one
        // value.
        if (i + 1 >= argc)
            return OptionError{option.starts_with("--")
                                   ? std::string("missing value for ") + std::string(option)
                                   : std::string("unknown argument '") + std::string(option) + "'"};
        // Moves i past the value as well, so the loop goes on at the next option.
        const std::string_view value = argv[++i];
        if (option == "--com") {
            const auto n = parseWhole<int>(value, 1, 16);
            if (!n)
                return badValue(option, value, "1-16");
            options.com = *n;
        } else if (option == "--dir") {
            if (value.empty())
                return badValue(option, value, "a directory");
            options.dir = value;
        } else if (option == "--address" || option == "--jig-address") {
            const auto n = parseWhole<int>(value, 1, 249);
            if (!n)
                return badValue(option, value, "1-249");
            // The two options share a range but not a target. Only --address counts as given,
            // since --jig-address may stand beside --stations.
            const bool bus = option == "--address";
            (bus ? options.address : options.jigAddress) = static_cast<std::uint8_t>(*n);
            addressGiven = addressGiven || bus;
        } else if (option == "--stations") {
            const auto list = parseStationList(value);
            if (!list)
                return badValue(option, value, "addresses 1-249 or ranges such as 12-14, separated by commas, each once");
            options.stations = *list;
        } else if (option == "--noise") {
            const auto p = parseDecimal(value, 0, 1);
            if (!p)
                return badValue(option, value, "a fraction 0-1");
            options.faults.noise = *p;
        } else if (option == "--silent" || option == "--twin") {
            const auto list = parseStationList(value);
            if (!list)
                return badValue(option, value, "stations 1-249, separated by commas");
            // Inserting adds to what is there, so "--silent 1 --silent 5" names both stations. A
            // repeated --stations differs: the later list replaces the earlier one.
            auto &into = option == "--silent" ? options.faults.silent : options.faults.twins;
            into.insert(list->begin(), list->end());
        } else if (option == "--late") {
            const auto late = parseStationMs(value, 1);
            if (!late)
                return badValue(option, value, "STATION:MS, station 1-249, 1-10000 ms");
            // One entry per station: a second --late for the same station overwrites the first,
            // while other stations keep theirs. --turnaround STATION:MS and --unplug follow the
            // same rule.
            options.faults.lateMs[late->first] = late->second;
        } else if (option == "--turnaround") {
            // The colon decides the form: "20" sets the time for all sensors, "5:20" for station 5
            // alone. They go to separate fields, so neither overwrites the other, whichever comes
            // first. Zero is allowed in both forms, unlike for --late, whose lowest value is 1.
            if (value.find(':') == std::string_view::npos) {
                const auto ms = parseWhole<int>(value, 0, 10000);
                if (!ms)
                    return badValue(option, value, "MS or STATION:MS, station 1-249, 0-10000 ms");
                options.turnaroundAllMs = *ms;
            } else {
                const auto each = parseStationMs(value, 0);
                if (!each)
                    return badValue(option, value, "MS or STATION:MS, station 1-249, 0-10000 ms");
                options.turnaroundMs[each->first] = each->second;
            }
        } else if (option == "--line-baud") {
            const auto b = parseWhole<int>(value, 50, 4'000'000);
            if (!b)
                return badValue(option, value, "50-4000000");
            options.faults.lineBaud = *b;
        } else if (option == "--unplug") {
            const auto unplug = parseStationMs(value, 1);
            if (!unplug)
                return badValue(option, value, "STATION:N, station 1-249, 1-10000 requests");
            options.unplugAfter[unplug->first] = unplug->second;
        } else if (option == "--no-effect") {
            // Borrows the list parser with 0 as the lowest value. That parser allows up to 255, so
            // the second test narrows the list to the parameters 0 to 5: "0,3" passes, while "0,6"
            // is parsed and then refused as a whole.
            const auto list = parseCuts(value, 0);
            if (!list || std::ranges::any_of(*list, [](std::size_t p) { return p > 5; }))
                return badValue(option, value, "parameters 0-5, separated by commas");
            options.noEffect.insert(list->begin(), list->end());
        } else if (option == "--jig") {
            if (value.empty())
                return badValue(option, value, "a file name");
            options.jigFile = value;
        } else if (option == "--lux") {
            const auto x = parseDecimal(value, 0, 65535);
            if (!x)
                return badValue(option, value, "a number 0-65535");
            options.lux = *x;
        } else if (option == "--seed") {
            // The limits span the full 64 bits, so what is refused here is text that is not a
            // number, has a minus sign or overflows.
            const auto s = parseWhole<std::uint64_t>(value, 0, UINT64_MAX);
            if (!s)
                return badValue(option, value, "a whole number");
            options.seed = *s;
        } else if (option == "--baud") {
            const auto b = parseWhole<int>(value, 50, 4'000'000);
            if (!b)
                return badValue(option, value, "50-4000000");
            options.baud = *b;
        } else if (option == "--interval-unit") {
            const auto ms = parseWhole<int>(value, 1, 60000);
            if (!ms)
                return badValue(option, value, "1-60000");
            options.intervalUnitMs = *ms;
        } else if (option == "--pieces") {
            const auto ms = parseWhole<int>(value, 1, 1000);
            if (!ms)
                return badValue(option, value, "1-1000");
            // The list of cuts starts empty and stays so unless --split-after is given; it is
            // filled in after the loop.
            options.pieces = ReplyPieces{std::chrono::milliseconds(*ms), {}};
        } else if (option == "--split-after") {
            cuts = parseCuts(value);
            if (!cuts)
                return badValue(option, value, "byte counts 1-255, separated by commas");
        } else {
            return OptionError{std::string("unknown option '") + std::string(option) + "'"};
        }
    }
    // Only now is it known whether --pieces was given anywhere on the line; without it there is no
    // ReplyPieces to hold the cuts.
    if (cuts) {
        if (!options.pieces)
            return OptionError{"--split-after needs --pieces"};
        options.pieces->cutsAfter = *cuts;
    }
    if (addressGiven && !options.stations.empty())
        return OptionError{"--address and --stations both name the addresses; give one of them"};
    // Giving both rates is allowed when they are equal, for example 9600 and 9600.
    if (options.baud && options.faults.lineBaud && *options.baud != *options.faults.lineBaud)
        return OptionError{"--baud keeps the timing of the rate the sensors speak, which --line-baud gives; they differ"};
    const auto bus = options.busAddresses();
    // The jig's address is 1 unless set, so "--stations 1,5" with a jig is refused until
    // --jig-address names another, while "--stations 2,5" passes.
    if (!options.jigFile.empty() && std::ranges::find(bus, options.jigAddress) != bus.end())
        return OptionError{"the jig's address " + std::to_string(options.jigAddress)
                           + " is a station of the bus; give the jig an address of its own"};
    const auto onBus = [&bus](std::uint8_t station) { return std::ranges::find(bus, station) != bus.end(); };
    // Gathers each station named by a per-station option, so that one loop can check them all.
    // Duplicates do no harm, as the list is only searched for strangers to the bus. A new option
    // that names stations has to be added here, or its stations go unchecked. turnaroundAllMs
    // names none and is left out.
    std::vector<std::uint8_t> named(options.faults.silent.begin(), options.faults.silent.end());
    named.insert(named.end(), options.faults.twins.begin(), options.faults.twins.end());
    for (const auto &[station, ms] : options.faults.lateMs)
        named.push_back(station);
    for (const auto &[station, ms] : options.turnaroundMs)
        named.push_back(station);
    for (const auto &[station, n] : options.unplugAfter)
        named.push_back(station);
    // Stops at the first station not on the bus. With "--stations 1,5 --late 6:30" the 6 is
    // reported, so a mistyped address does not pass unnoticed.
    for (const std::uint8_t station : named)
        if (!onBus(station))
            return OptionError{"station " + std::to_string(station) + " is not on the bus (--stations or --address)"};
    return options;
}

std::vector<std::uint8_t> Options::busAddresses() const
{
    // With a jig, the sensors come and go in it: the bus has only the stations named.
    if (stations.empty() && !jigFile.empty())
        return {};
    // The braces make a list of one element holding the address; parentheses would make a list of
    // that many zeros.
    return stations.empty() ? std::vector<std::uint8_t>{address} : stations;
}
