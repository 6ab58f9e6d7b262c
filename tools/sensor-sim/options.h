#pragma once

#include "reply_pieces.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

struct Options
{
    int com = 4;
    std::string dir;                  // empty: the directory that holds the program
    std::uint8_t address = 1;
    std::optional<double> lux;        // a fixed light level instead of the daylight curve
    std::optional<std::uint64_t> seed;
    std::optional<int> baud;          // without it the line has no timing and answers at once
    int intervalUnitMs = 1000;        // one step of the upload-interval parameter
    std::optional<ReplyPieces> pieces; // every frame sent in bursts, as a USB adapter delivers it
    bool help = false;
    bool version = false;
};

struct OptionError
{
    std::string message;
};

std::variant<Options, OptionError> parseOptions(int argc, const char *const argv[]);

extern const char *const kUsage;
