#pragma once

#include "modbus/line_timing.h"

#include <chrono>

using Clock = std::chrono::steady_clock;

// The timing of one RTU character and of the silence between frames, as the masters count
// them: 10 bits a character, whatever the framing of the 11-bit variants.
struct LineTiming
{
    explicit LineTiming(int baud)
        : character(std::chrono::nanoseconds(characterNs(baud))),
          frameSilence(std::chrono::nanoseconds(frameSilenceNs(baud)))
    {
    }

    std::chrono::nanoseconds character;
    std::chrono::nanoseconds frameSilence;
};
