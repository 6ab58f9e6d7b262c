#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A line of a frame log, wherever one is written (the window's --log-frames, the command
// line's -v, the virtual sensor's output): the local time (localIsoTime), the direction, each
// byte as two upper-case hexadecimal digits after one blank, and a note in parentheses after
// two blanks where there is one. Nothing trails the last byte, so that a reader can split the
// line on blanks.
//
//   2026-12-31T09:30:18.123+08:00 TX 01 03 00 00 00 01 84 0A
//   2026-12-31T09:30:18.141+08:00 RX 01 03 02  (reply from station 2, not 1)
std::string frameLine(std::int64_t msSinceEpoch, std::string_view direction, std::span<const std::uint8_t> bytes,
                      std::string_view note = {});

// A line of the same log about something other than a frame ("EVENT 5 line lost"): the time,
// one blank, the text.
std::string logLine(std::int64_t msSinceEpoch, std::string_view text);
