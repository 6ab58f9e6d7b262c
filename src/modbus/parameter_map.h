#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The sensor's parameters, rows 0 to 5. Row r is read at register 4 + r of the measurement
// block and written with function 6 at 0x0A04 + r. Row 0 travels as the value × 10000; the
// others as whole numbers, row 3's entries 1, 2, 4 and 8 as codes. A negative value travels
// as its 16-bit two's complement.
struct ParameterRow
{
    std::string_view name;  // the command-line name; empty for the rows the window hides
    std::string_view hint;  // the window's red hint beside the row (UTF-8)
    double minimum;         // the range the hint gives, in the row's own unit
    double maximum;
    int decimals;           // places shown; the register holds the value × 10^decimals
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

// The value as the register would hold it before rounding, in single precision: row 0
// × 10000; row 3's entries 1, 2, 4 and 8 are the correction codes 12 to 15.
float scaledParameter(int row, double entry);

// The 16 bits a scaled value travels as: negatives + 65536, then rounded to nearest with
// halves to even; nothing when that lies outside 0..65535.
std::optional<std::uint16_t> parameterRegister(float scaled);

// A register value as the row shows it: row 0 with four decimals ("1.0000"), the others as a
// whole number.
std::string parameterText(int row, std::uint16_t value);

// The row's range as its hint writes it ("0.2000-5.0000", "1-65000").
std::string parameterRangeText(int row);
