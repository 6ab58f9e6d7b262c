#pragma once

#include <functional>
#include <vector>

class CommControl;

// Handlers never nest. A message box runs a nested event loop; while a handler is inside
// one, a timer tick is dropped (as a late tick would be) and serial events wait until the
// handler has ended. Waiting events are kept once per kind, in the order each kind first
// came: the receive event then reads whatever is buffered by then, and a flood of events
// (a noisy line's framing errors, say) cannot make the waiting list longer than the kinds
// the control raises, however long the box stays open.
class HandlerGate
{
public:
    using CommHandler = std::function<void(int kind)>;

    HandlerGate(CommControl &comm, CommHandler receive);

    // A click, a timer tick or start-up: runs unless another handler is running, and is
    // dropped if one is (as a late tick would be).
    void run(const std::function<void()> &handler);
    // An OnComm event of the given kind.
    void comm(int kind);

private:
    void replayPending();

    CommControl &m_comm;
    CommHandler m_receive;
    bool m_busy = false;
    std::vector<int> m_pending;
};
