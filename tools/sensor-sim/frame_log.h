#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

// One line per frame on stdout, as frameLine writes every frame log: the local time with its
// offset, direction, the bytes, and why a frame was not answered where that applies.
//   2026-12-31T14:03:07.512+08:00 RX 01 03 00 00 00 01 84 0A
//   2026-12-31T14:03:07.512+08:00 TX 01 03 02 01 F4 B8 53
class FrameLog
{
public:
    explicit FrameLog(std::FILE *out);

    void received(std::span<const std::uint8_t> bytes, std::string_view note = {});
    void sent(std::span<const std::uint8_t> bytes, std::string_view note = {});
    void message(std::string_view text);

private:
    std::FILE *m_out;
};
