#pragma once

#include "operations/controls.h"
#include "operations/window_state.h"

class CommControl;
class Prompter;
class StatusLamps;

// What every operation works with: the serial control, the shared window state, the message
// boxes, the lamps and the window's controls.
struct OperationContext
{
    CommControl &comm;
    WindowState &state;
    Prompter &prompter;
    StatusLamps &lamps;
    const Controls &ui;
};
