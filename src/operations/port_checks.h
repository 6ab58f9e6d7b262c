#pragma once

#include "modbus/request_frame.h"

struct OperationContext;

// The measurement query and the parameter read test the port before anything else: on a
// closed port they say so and, once the box is closed, show the red lamp and stop the loop's
// queries. Returns whether the port is open.
bool portOpenOrReported(OperationContext &context);

// The parameter write and the address operations prepare everything first and test the port
// last: an open port gets the frame and the green lamp, a closed one only the red lamp.
void sendIfPortOpen(OperationContext &context, const RequestFrame &frame);
