#pragma once

#include "line_timing.h"
#include "reply_pieces.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Puts frames on the line. With line timing each byte is handed over only once it would have
// been fully sent, one character time after the one before, and a frame starts no earlier than
// 3.5 characters after the previous frame ended; without timing a frame goes out at once.
// With pieces, each piece of a frame is handed over whole, once its last byte is due and no
// sooner than the gap after the piece before it; frames never overtake one another.
class Transmitter
{
public:
    using Writer = std::function<void(std::span<const std::uint8_t>)>;

    Transmitter(std::optional<LineTiming> timing, std::optional<ReplyPieces> pieces, Writer writer);

    // delay: a sensor that answers late starts that much after now; a frame that waits holds
    // the line for those behind it.
    void send(std::vector<std::uint8_t> frame, Clock::time_point now, Clock::duration delay = {});
    std::optional<Clock::time_point> deadline() const;
    void service(Clock::time_point now);
    void reset();

private:
    struct Pending
    {
        std::uint8_t byte;
        Clock::time_point due;
    };

    std::optional<LineTiming> m_timing;
    std::optional<ReplyPieces> m_pieces;
    Writer m_writer;
    std::deque<Pending> m_pending;
    Clock::time_point m_lineFreeAt{};
};
