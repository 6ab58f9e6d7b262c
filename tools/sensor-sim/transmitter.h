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
// been fully sent, one character time after the one before; without timing a frame goes out at
// once. Senders on one line do not wait for each other: each sensor starts when its turnaround
// is up, and where two frames are on the line at once their bytes that overlap collide (the
// bitwise AND: a driver sending 0 overrides one sending 1, the idle line). With pieces, each
// piece of a frame is handed over whole, once its last byte is due and no sooner than the gap
// after the piece before it.
class Transmitter
{
public:
    using Writer = std::function<void(std::span<const std::uint8_t>)>;

    Transmitter(std::optional<LineTiming> timing, std::optional<ReplyPieces> pieces, Writer writer);

    // delay: a sensor that answers later starts that much after now. afterLine: the frame waits
    // until the line has been silent for 3.5 characters after what is on it (a frame sent
    // unasked, which no request times). Returns whether the frame ran into another one still
    // on the line.
    bool send(std::vector<std::uint8_t> frame, Clock::time_point now, Clock::duration delay = {}, bool afterLine = false);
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
    std::deque<Pending> m_pending; // in the order of their due times
    Clock::time_point m_lineFreeAt{};
};
