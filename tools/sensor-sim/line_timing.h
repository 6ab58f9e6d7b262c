#pragma once

#include <chrono>

using Clock = std::chrono::steady_clock;

// The timing of one RTU character: start bit, 8 data bits, and parity or a second stop bit
// make 10 bits whatever the framing of the 11-bit variants, and the line is treated as 10.
struct LineTiming
{
    explicit LineTiming(int baud)
        : character(std::chrono::nanoseconds(10'000'000'000LL / baud)),
          // Above 19200 baud the standard fixes the inter-frame silence at 1.75 ms instead of
          // letting it shrink with the character time.
          frameSilence(baud > 19200 ? std::chrono::nanoseconds(1'750'000)
                                    : character * 7 / 2)
    {
    }

    std::chrono::nanoseconds character;
    std::chrono::nanoseconds frameSilence;
};
