#pragma once

#include "request_cycle/exchange_state.h"
#include "request_cycle/reply_bytes.h"

#include <functional>
#include <map>

class CommControl;
class QLabel;
class QPlainTextEdit;
class StatusLamps;

// Handles every OnComm event: counts it, shows the bytes, and hands them to the decoder of
// the reply kind awaited, unless they are plainly no reply (a whole frame whose CRC fails). It
// leaves CmdKind, ReplyLen and the threshold alone, so the receiver stays armed and a further
// reply of that length is decoded the same way.
class ReceiveHandler
{
public:
    using Decoder = std::function<void(const ReplyBytes &)>;

    ReceiveHandler(CommControl &comm, ExchangeState &state, QPlainTextEdit *txtState,
                   QLabel *lblErrCounter, StatusLamps &lamps);

    void setDecoder(ReplyKind kind, Decoder decoder);
    // kind: the CommEvent of the event handled.
    void onComm(int kind);

private:
    CommControl &m_comm;
    ExchangeState &m_state;
    QPlainTextEdit *m_txtState;
    QLabel *m_lblErrCounter;
    StatusLamps &m_lamps;
    std::map<std::int16_t, Decoder> m_decoders;
};
