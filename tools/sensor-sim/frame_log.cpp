#include "frame_log.h"

#include <chrono>
#include <ctime>
#include <string>

namespace {

std::string timeStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

} // namespace

FrameLog::FrameLog(std::FILE *out) : m_out(out)
{
}

void FrameLog::line(std::string_view tag, std::span<const std::uint8_t> bytes, std::string_view note)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = timeStamp();
    text += ' ';
    text += tag;
    for (const std::uint8_t byte : bytes) {
        text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    if (!note.empty()) {
        text += "  (";
        text += note;
        text += ')';
    }
    text += '\n';
    std::fputs(text.c_str(), m_out);
}

void FrameLog::received(std::span<const std::uint8_t> bytes, std::string_view note)
{
    line("RX", bytes, note);
}

void FrameLog::sent(std::span<const std::uint8_t> bytes, std::string_view note)
{
    line("TX", bytes, note);
}

void FrameLog::message(std::string_view text)
{
    std::fputs((timeStamp() + " -- " + std::string(text) + '\n').c_str(), m_out);
}
