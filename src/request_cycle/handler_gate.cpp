/*
 * Runs handlers one at a time behind a busy flag: run drops what comes while it is set, comm
 * queues it, and the queue is worked off once the running handler returns.
 */
#include "request_cycle/handler_gate.h"

#include "serial/comm_control.h"

#include <algorithm>

HandlerGate::HandlerGate(CommControl &comm, CommHandler receive)
    : m_comm(comm), m_receive(std::move(receive))
{
}

void HandlerGate::run(const std::function<void()> &handler)
{
    if (m_busy)
        return;
    m_busy = true;
    handler();
    // Must be cleared before the replay, whose loop runs only while it is false.
    m_busy = false;
    replayPending();
}

void HandlerGate::comm(int kind)
{
    if (m_busy) {
        if (std::find(m_pending.cbegin(), m_pending.cend(), kind) == m_pending.cend())
            m_pending.push_back(kind);
        return;
    }
    run([this, kind] { m_receive(kind); });
}

void HandlerGate::replayPending()
{
    while (!m_pending.empty() && !m_busy) {
        const int kind = m_pending.front();
        // Removed before its handler runs, so that the same kind arriving meanwhile can queue
        // again.
        m_pending.erase(m_pending.begin());
        // The bytes that raised a waiting receive event may have been flushed since.
        if (kind == CommControl::comEvReceive && !m_comm.receiveEventDue())
            continue;
        m_busy = true;
        m_receive(kind);
        m_busy = false;
    }
}
