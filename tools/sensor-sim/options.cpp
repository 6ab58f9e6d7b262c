#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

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
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)
        || value < low || value > high)
        return std::nullopt;
    return value;
}

// "3" or "1,5": byte counts after which a frame is cut.
std::optional<std::vector<std::size_t>> parseCuts(std::string_view text)
{
    std::vector<std::size_t> cuts;
    for (;;) {
        const std::size_t comma = text.find(',');
        const auto cut = parseWhole<std::size_t>(text.substr(0, comma), 1, 255);
        if (!cut)
            return std::nullopt;
        cuts.push_back(*cut);
        if (comma == std::string_view::npos)
            return cuts;
        text.remove_prefix(comma + 1);
    }
}

OptionError badValue(std::string_view option, std::string_view value, std::string_view range)
{
    return {std::string("invalid value '") + std::string(value) + "' for " + std::string(option)
            + " (expected " + std::string(range) + ")"};
}

} // namespace

std::variant<Options, OptionError> parseOptions(int argc, const char *const argv[])
{
    Options options;
    std::optional<std::vector<std::size_t>> cuts;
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
        if (i + 1 >= argc)
            return OptionError{option.starts_with("--")
                                   ? std::string("missing value for ") + std::string(option)
                                   : std::string("unknown argument '") + std::string(option) + "'"};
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
        } else if (option == "--address") {
            const auto n = parseWhole<int>(value, 1, 249);
            if (!n)
                return badValue(option, value, "1-249");
            options.address = static_cast<std::uint8_t>(*n);
        } else if (option == "--lux") {
            const auto x = parseDecimal(value, 0, 65535);
            if (!x)
                return badValue(option, value, "a number 0-65535");
            options.lux = *x;
        } else if (option == "--seed") {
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
            options.pieces = ReplyPieces{std::chrono::milliseconds(*ms), {}};
        } else if (option == "--split-after") {
            cuts = parseCuts(value);
            if (!cuts)
                return badValue(option, value, "byte counts 1-255, separated by commas");
        } else {
            return OptionError{std::string("unknown option '") + std::string(option) + "'"};
        }
    }
    if (cuts) {
        if (!options.pieces)
            return OptionError{"--split-after needs --pieces"};
        options.pieces->cutsAfter = *cuts;
    }
    return options;
}
