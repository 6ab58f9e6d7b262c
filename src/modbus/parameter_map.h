#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// An entry that the sensor takes as a code of its own rather than as the value itself.
struct ParameterCode
{
    double entry;
    std::uint16_t code;
};

// The sensor's parameters, rows 0 to 5. Row r is read at register 4 + r of the measurement
// block and written with function 6 at 0x0A04 + r. A value travels as the value × 10^decimals,
// unless the row takes it as a code; a negative value as its 16-bit two's complement.
struct ParameterRow
{
    std::string_view name;  // the command-line name; empty for the rows the window hides
    std::string_view hint;  // the window's red hint beside the row (UTF-8)
    double minimum;         // the range the hint gives, in the row's own unit
    double maximum;
    int decimals;           // places shown; the register holds the value × 10^decimals
    std::span<const ParameterCode> codes{}; // entries sent as codes
};

inline constexpr int ParameterRowCount = 6;
inline constexpr std::uint8_t ParameterWriteRegisterHigh = 0x0A;

const std::array<ParameterRow, ParameterRowCount> &parameterRows();

// The low byte of row r's register, in the read block (with start register 0) and in the
// write block alike.
constexpr std::uint8_t parameterRegisterLow(int row)
{
    return static_cast<std::uint8_t>(row + 4);
}

// The value as the register would hold it before rounding, in single precision: the entry
// × 10^decimals, or its code where the row has one for it.
float scaledParameter(int row, double entry);

// The 16 bits a scaled value travels as: negatives + 65536, then rounded to nearest with
// halves to even; nothing when that lies outside 0..65535.
std::optional<std::uint16_t> parameterRegister(float scaled);

// A register value as the row shows it: row 0 with four decimals ("1.0000"), the others as a
// whole number.
std::string parameterText(int row, std::uint16_t value);

// The row's range as its hint writes it ("0.2000-5.0000", "1-65000").
std::string parameterRangeText(int row);
