#pragma once

#include "modbus/parameter_map.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// A parameter profile: the registers some of a sensor's parameter rows are to hold. On disk it
// is a small JSON object:
//   {"format": "kv4730-profile", "version": 1,
//    "parameters": {"scale": 1.2500, "mode": 1, "upload-interval": 1, "correction": 1000, "4": 1000, "5": 1000}}
// Each key of "parameters" is a row's name, or its number for the rows without one; a row left
// out is left as the sensor has it. Values are numbers in the row's own unit, checked as set
// checks them. Any other key, anywhere, is refused by its name: a key misspelt would otherwise
// leave a row unwritten without a word.
inline constexpr int ProfileVersion = 1;

using ParameterRegisters = std::array<std::uint16_t, ParameterRowCount>;

struct ParameterProfile
{
    std::array<std::optional<std::uint16_t>, ParameterRowCount> registers;
};

// The key of a row in a profile and in params's lines: its name, else its number.
QString profileKey(int row);
// A row's register as the row shows it ("1.2500").
QString parameterValueText(int row, std::uint16_t value);

// The profile in the JSON text, or nullopt with every fault found, one a line, in *error.
std::optional<ParameterProfile> parseProfile(const QByteArray &json, QString *error);
// The profile file read and parsed; the faults name the file.
std::optional<ParameterProfile> readProfileFile(const QString &path, QString *error);
// Every row, in the table's order, as a profile that parseProfile reads back unchanged.
QByteArray profileJson(const ParameterRegisters &registers);
