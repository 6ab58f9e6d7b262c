#pragma once

#include "line_timing.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

// Cuts the received byte stream into frames.
//
// With line timing, as RTU does: each byte occupies the line for one character time after the
// previous one (a pseudo-terminal delivers a whole request at once, a real line does not), and
// a frame is everything received before 3.5 characters of silence. Two requests sent back to
// back without that silence are one frame, with a wrong CRC, as on a real line.
//
// Without line timing there is no silence to go by, so bytes are taken as they come: what is
// pending is a frame as soon as its CRC holds (a pseudo-terminal hands over each write whole,
// so this is one request of any length), else its first 8 bytes are one if their CRC holds
// (two requests in one write). Beyond 8 pending bytes that form neither, the first byte cannot
// begin a request and is discarded, one at a time, until a frame lines up (a resync after noise
// or a torn frame). Whatever is left when 20 ms pass without a byte is discarded as noise.
class FrameAssembler
{
public:
    struct Chunk
    {
        std::vector<std::uint8_t> bytes;
        bool isFrame = true; // false: bytes that form no frame, discarded
    };

    explicit FrameAssembler(std::optional<LineTiming> timing);

    void feed(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // Bytes that waited in the line's buffer while nobody listened (a master that opens the
    // line and sends at once, before the sensor has seen it opened): when they came, and so the
    // silences between them, is lost. A receiver on the line heard each request on its own, so
    // every request at their head whose CRC holds is a frame of its own: 8 bytes, or a shorter
    // one (a function without fields). With line timing each is complete once its bytes and
    // the silence after it would have taken the line, counted from now, so that an answer
    // never comes sooner than the line allows; what the master sends meanwhile waits behind
    // them. What follows them is taken as received now: the start of a request still coming,
    // or bytes that form none.
    void feedUnheard(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // The moment at which silence will close what is pending, if anything is.
    std::optional<Clock::time_point> deadline() const;
    // Frames and noise complete by now, in the order received.
    std::vector<Chunk> take(Clock::time_point now);
    void reset();

    static constexpr std::chrono::milliseconds kUntimedSilence{20};

private:
    std::optional<Clock::time_point> pendingDeadline() const;
    void closePending(Clock::time_point now);
    void scanUntimed();
    void takeRequestsAtHead(Clock::time_point now);
    void addNoise(std::uint8_t byte);

    std::optional<LineTiming> m_timing;
    std::vector<std::uint8_t> m_pending;
    Clock::time_point m_lastByteEnd{};
    std::vector<Chunk> m_ready;
    struct Unheard
    {
        Chunk chunk;
        Clock::time_point due;
    };
    std::deque<Unheard> m_unheard; // ahead of m_ready: received before it
};
