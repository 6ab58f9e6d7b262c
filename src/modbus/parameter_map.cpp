#include "modbus/parameter_map.h"

#include "modbus/number_text.h"

#include <cstdio>

namespace {

// The correction's steps 1, 2, 4 and 8 travel as the codes 12 to 15.
constexpr ParameterCode CorrectionCodes[] = {{1, 12}, {2, 13}, {4, 14}, {8, 15}};

// 10^decimals: what the register holds for one unit of the row's value.
constexpr int registerUnit(int decimals)
{
    int unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    return unit;
}

} // namespace

const std::array<ParameterRow, ParameterRowCount> &parameterRows()
{
    static constexpr std::array<ParameterRow, ParameterRowCount> rows{{
        {"scale", "值范围为：0.2000-5.0000", 0.2, 5.0, 4},
        {"mode", "值范围为：1-查询方式  2-主动上传", 1, 2, 0},
        {"upload-interval", "值范围为：1-65000", 1, 65000, 0},
        {"correction", "值范围为：1-2000，默认为1000", 1, 2000, 0, CorrectionCodes},
        {"", "值范围为：1-2000，默认为1000", 1, 2000, 0},
        {"", "值范围为：1-2000，默认为1000", 1, 2000, 0},
    }};
    return rows;
}

float scaledParameter(int row, double entry)
{
    const ParameterRow &r = parameterRows().at(std::size_t(row));
    for (const ParameterCode &c : r.codes) {
        if (entry == c.entry)
            return c.code;
    }
    // In single precision, as the entry is taken; × 1 leaves a whole-number row's value as it is.
    return static_cast<float>(entry) * static_cast<float>(registerUnit(r.decimals));
}

std::optional<std::uint16_t> parameterRegister(float scaled)
{
    double v = scaled;
    if (v < 0)
        v = static_cast<float>(v + 65536.0);
    const std::int64_t n = roundHalfEven(v);
    if (n < 0 || n > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(n);
}

namespace {

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

std::string parameterText(int row, std::uint16_t value)
{
    const int decimals = parameterRows().at(std::size_t(row)).decimals;
    if (decimals == 0)
        return std::to_string(value);
    // Exact digits from the integer, never through a binary fraction.
    const int unit = registerUnit(decimals);
    std::string fraction = std::to_string(value % unit);
    fraction.insert(0, std::size_t(decimals) - fraction.size(), '0');
    return std::to_string(value / unit) + "." + fraction;
}

std::string parameterRangeText(int row)
{
    const ParameterRow &r = parameterRows().at(std::size_t(row));
    return fixed(r.minimum, r.decimals) + "-" + fixed(r.maximum, r.decimals);
}
