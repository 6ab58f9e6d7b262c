#include "operations/port_checks.h"

#include "exchange/receiver.h"
#include "exchange/status_lamps.h"
#include "operations/messages.h"
#include "operations/operation_context.h"
#include "operations/prompter.h"
#include "serial/comm_control.h"

bool portOpenOrReported(OperationContext &m)
{
    if (m.comm.PortOpen())
        return true;
    m.prompter.message(Messages::shown(Messages::PortNotOpen));
    m.lamps.raise(StatusLamps::Red);
    m.state.PortReady = false;
    return false;
}

void sendIfPortOpen(OperationContext &m, const RequestFrame &frame)
{
    if (m.comm.PortOpen()) {
        m.lamps.raise(StatusLamps::Green);
        SendFrame(m.comm, frame);
    } else {
        m.lamps.raise(StatusLamps::Red);
    }
}
