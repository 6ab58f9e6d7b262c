#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// "1,5,12-14": bus addresses 1 to 249, single or as ranges, in the order given. Empty when the
// text is not such a list or names an address twice.
std::optional<std::vector<std::uint8_t>> parseStationList(std::string_view text);
