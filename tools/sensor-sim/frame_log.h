#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

// One line per frame on stdout: local time to the millisecond, direction, the bytes as
// upper-case hexadecimal pairs, and why a frame was not answered where that applies.
//   14:03:07.512 RX 01 03 00 00 00 01 84 0A
//   14:03:07.512 TX 01 03 02 01 F4 B8 53
class FrameLog
{
public:
    explicit FrameLog(std::FILE *out);

    void received(std::span<const std::uint8_t> bytes, std::string_view note = {});
    void sent(std::span<const std::uint8_t> bytes, std::string_view note = {});
    void message(std::string_view text);

private:
    void line(std::string_view tag, std::span<const std::uint8_t> bytes, std::string_view note);

    std::FILE *m_out;
};
