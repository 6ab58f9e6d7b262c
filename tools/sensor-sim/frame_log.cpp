/*
 * Stamps frames and messages with the wall-clock time, not the steady Clock that frame timing
 * uses, and writes each as one line.
 */
#include "frame_log.h"

#include "modbus/frame_line.h"

#include <chrono>
#include <string>

namespace {

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void put(std::FILE *out, std::string line)
{
    line += '\n';
    // Nothing is flushed here: a line shows at once because main sets stdout to line buffering.
    std::fputs(line.c_str(), out);
}

} // namespace

FrameLog::FrameLog(std::FILE *out) : m_out(out)
{
}

void FrameLog::received(std::span<const std::uint8_t> bytes, std::string_view note)
{
    put(m_out, frameLine(nowMs(), "RX", bytes, note));
}

void FrameLog::sent(std::span<const std::uint8_t> bytes, std::string_view note)
{
    put(m_out, frameLine(nowMs(), "TX", bytes, note));
}

void FrameLog::message(std::string_view text)
{
    put(m_out, logLine(nowMs(), "-- " + std::string(text)));
}
