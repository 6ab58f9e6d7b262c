#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The one reader for every number the operator types: optional blanks, an optional sign,
// decimal digits with an optional point and fraction, an optional exponent, optional blanks.
// Nothing else is a number (no hex, separators, nan, inf, full-width digits), nor is a value
// too large for a double. The text is UTF-8: any byte outside ASCII ends the number.
std::optional<double> readNumber(std::string_view text);

// Whole numbers, held to the 64-bit range so that no later conversion is undefined.
std::int64_t roundDown(double value);       // toward minus infinity
std::int64_t roundHalfEven(double value);   // to nearest, halves to even

// A request byte: the value if it lies in 0..255, else nothing (the byte is then sent as 0).
std::optional<std::uint8_t> asByte(std::int64_t value);
