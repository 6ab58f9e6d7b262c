/*
 * Gives the operations their two ways of meeting a closed port: refuse at the start with a
 * message, or skip just the send at the end.
 */
#include "operations/port_checks.h"

#include "request_cycle/receiver.h"
#include "request_cycle/status_lamps.h"
#include "operations/messages.h"
#include "operations/operation_context.h"
#include "operations/prompter.h"
#include "serial/comm_control.h"

bool portOpenOrReported(OperationContext &context)
{
    if (context.comm.PortOpen())
        return true;
    context.prompter.message(Messages::shown(Messages::PortNotOpen));
    context.lamps.raise(StatusLamps::Red);
    // PollingLoop::tick() returns early on this until a port selection sets it again.
    context.state.PortReady = false;
    return false;
}

void sendIfPortOpen(OperationContext &context, const RequestFrame &frame)
{
    if (context.comm.PortOpen()) {
        context.lamps.raise(StatusLamps::Green);
        SendFrame(context.comm, frame);
    } else {
        context.lamps.raise(StatusLamps::Red);
    }
}
