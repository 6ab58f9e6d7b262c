/*
 * Reads a comma-separated station list item by item and refuses the whole text at the first bad
 * item, so no partial list comes out.
 */
#include "station_list.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr int kHighestAddress = 249;

std::optional<int> parseAddress(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end check turns down "12x";
    // empty text is an error in itself.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kHighestAddress)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::vector<std::uint8_t>> parseStationList(std::string_view text)
{
    std::vector<std::uint8_t> stations;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        const auto low = parseAddress(item.substr(0, dash));
        // A single address is a range of one; "5-" and "1," fail on their empty part.
        const auto high = dash == std::string_view::npos ? low : parseAddress(item.substr(dash + 1));
        if (!low || !high || *high < *low)
            return std::nullopt;
        for (int a = *low; a <= *high; ++a) {
            if (std::ranges::find(stations, a) != stations.end())
                return std::nullopt;
            stations.push_back(static_cast<std::uint8_t>(a));
        }
        if (comma == std::string_view::npos)
            return stations;
        text.remove_prefix(comma + 1);
    }
}
