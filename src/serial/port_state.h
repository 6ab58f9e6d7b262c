#pragma once

#include <cstdint>

// The part of the window state that port selection and the settings save own.
struct PortState
{
    std::int16_t CommNum = 0;
    std::int16_t CommRate = 0; // bits per second; 16-bit signed, so 32767 at most
    bool PortReady = false;    // tried to open the port and not since found it closed
};
