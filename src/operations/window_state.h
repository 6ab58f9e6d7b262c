#pragma once

#include "request_cycle/exchange_state.h"
#include "serial/port_state.h"

#include <cstdint>

// The variables every handler of the window shares: CommNum, CommRate, PortReady (port
// selection), HiByte, LoByte, CmdText, CmdKind, ReplyLen, EventCount (the request/reply
// cycle) and ParamIndex (the parameter rows).
struct WindowState : PortState, ExchangeState
{
    std::int16_t ParamIndex = 0; // row of the last parameter read
};
