/*
 * Builds log lines by appending to a local time stamp, so frames and events share the same
 * beginning.
 */
#include "modbus/frame_line.h"

#include "modbus/local_time.h"

std::string frameLine(std::int64_t msSinceEpoch, std::string_view direction, std::span<const std::uint8_t> bytes,
                      std::string_view note)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string line = localIsoTime(msSinceEpoch);
    // Each byte takes three characters, a note four more than its text (two blanks, two
    // parentheses); reserving them avoids regrowth.
    line.reserve(line.size() + 1 + direction.size() + 3 * bytes.size() + (note.empty() ? 0 : note.size() + 4));
    line += ' ';
    line += direction;
    for (const std::uint8_t b : bytes) {
        line += ' ';
        // High half first: 0x0A becomes "0A".
        line += digits[b >> 4];
        line += digits[b & 0x0F];
    }
    if (!note.empty()) {
        line += "  (";
        line += note;
        line += ')';
    }
    return line;
}

std::string logLine(std::int64_t msSinceEpoch, std::string_view text)
{
    std::string line = localIsoTime(msSinceEpoch);
    line += ' ';
    line += text;
    return line;
}
