/*
 * Counts events, testing before the increment because signed overflow is undefined.
 */
#include "request_cycle/exchange_state.h"

#include <limits>

void countEvent(ExchangeState &state)
{
    if (state.EventCount < std::numeric_limits<std::int32_t>::max())
        ++state.EventCount;
}
