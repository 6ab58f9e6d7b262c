#include "operations/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

constexpr double kLimit = 9.0e18; // inside the 64-bit range

std::int64_t clampToInt64(double value)
{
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
        for (; i < number.size(); ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    }
    return place + (negative ? -exponent : exponent) < 0;
}

} // namespace

std::optional<double> readNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    const qsizetype begin = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(text[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    const qsizetype end = i;
    while (i < n && isBlank(text[i]))
        ++i;
    if (i != n)
        return std::nullopt;

    // from_chars takes no leading '+'.
    std::string ascii = text.mid(begin, end - begin).toStdString();
    if (!ascii.empty() && ascii.front() == '+')
        ascii.erase(0, 1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec == std::errc::result_out_of_range && underflows(ascii))
        return ascii.front() == '-' ? -0.0 : 0.0;
    if (ec != std::errc() || ptr != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int64_t roundDown(double value)
{
    return clampToInt64(std::floor(value));
}

std::int64_t roundHalfEven(double value)
{
    // nearbyint rounds halves to even in the default rounding mode.
    return clampToInt64(std::nearbyint(value));
}

std::optional<std::uint8_t> asByte(std::int64_t value)
{
    if (value < 0 || value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}
