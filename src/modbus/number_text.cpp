/*
 * Turns typed text into numbers fit for a request. readNumber checks the whole text against its
 * own grammar before from_chars converts it, so the library's wider syntax (inf, nan) does not get
 * in. The double then goes through roundDown or roundHalfEven, which clamp to 64 bits, and asByte
 * narrows a whole number to a byte.
 */
#include "modbus/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr double kLimit = 9.0e18; // inside the 64-bit range

std::int64_t clampToInt64(double value)
{
    // Casting a double outside the integer's range is undefined, so both ends are cut off before
    // the cast.
    if (value >= kLimit)
        return std::int64_t(kLimit);
    if (value <= -kLimit)
        return -std::int64_t(kLimit);
    return std::int64_t(value);
}

// For a well-formed number out of the double's range: is it too small (rather than too
// large)? Its decimal magnitude is the place of its first significant digit plus the exponent.
bool underflows(const std::string &number)
{
    // "0.001e-400" gives place -2 and exponent -400, a sum below 0, so too small; "123e400" gives
    // 3 + 400, too large.
    std::int64_t place = 0; // digits before the point, or minus the zeros after it
    bool significant = false;
    bool afterPoint = false;
    std::size_t i = 0;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        const char c = number[i];
        if (c == '.') {
            afterPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (!significant && c != '0')
                significant = true;
            if (significant && !afterPoint)
                ++place;
            else if (!significant && afterPoint)
                --place;
        }
    }
    std::int64_t exponent = 0;
    bool negative = false;
    if (i < number.size()) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            negative = number[i++] == '-';
        // The cap keeps a long run of exponent digits from overflowing.
        for (; i < number.size(); ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    }
    return place + (negative ? -exponent : exponent) < 0;
}

} // namespace

std::optional<double> readNumber(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    const std::size_t begin = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits on both sides of the point count together, so "5." and ".5" pass and "." does not.
    std::size_t digits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < n && isDigit(text[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    const std::size_t end = i;
    while (i < n && isBlank(text[i]))
        ++i;
    if (i != n)
        return std::nullopt;

    // from_chars takes no leading '+'.
    std::string ascii(text.substr(begin, end - begin));
    if (!ascii.empty() && ascii.front() == '+')
        ascii.erase(0, 1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // from_chars reports too large and too small with the same error: "1e-400" becomes 0,
    // "-1e-400" keeps its sign as -0.0, and "1e400" falls through to no value.
    if (ec == std::errc::result_out_of_range && underflows(ascii))
        return ascii.front() == '-' ? -0.0 : 0.0;
    if (ec != std::errc() || ptr != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int64_t roundDown(double value)
{
    // The floor comes first because the cast cuts toward zero: -0.5 must give -1, not 0.
    return clampToInt64(std::floor(value));
}

std::int64_t roundHalfEven(double value)
{
    // nearbyint rounds halves to even in the default rounding mode.
    return clampToInt64(std::nearbyint(value));
}

std::optional<std::uint8_t> asByte(std::int64_t value)
{
    // Checked before narrowing, which would turn 256 into 0.
    if (value < 0 || value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}
