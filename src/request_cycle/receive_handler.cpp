#include "request_cycle/receive_handler.h"

#include "request_cycle/received_box.h"
#include "request_cycle/status_lamps.h"
#include "serial/comm_control.h"
#include "serial/frame_text.h"

#include <QLabel>
#include <QPlainTextEdit>

ReceiveHandler::ReceiveHandler(CommControl &comm, ExchangeState &state, QPlainTextEdit *txtState,
                               QLabel *lblErrCounter, StatusLamps &lamps)
    : m_comm(comm), m_state(state), m_txtState(txtState), m_lblErrCounter(lblErrCounter), m_lamps(lamps)
{
}

void ReceiveHandler::setDecoder(ReplyKind kind, Decoder decoder)
{
    m_decoders[kind] = std::move(decoder);
}

void ReceiveHandler::onComm(int kind)
{
    countEvent(m_state);
    m_lblErrCounter->setText(QString::number(m_state.EventCount));
    if (kind != CommControl::comEvReceive)
        return;

    const ReplyBytes bytes(m_comm.Input());
    m_comm.setInBufferCount(0);
    showReceived(m_txtState, ReceivedText(bytes.bytes()));

    if (const auto decoder = m_decoders.find(m_state.CmdKind); decoder != m_decoders.end() && decoder->second) {
        // Noise, two sensors answering at once or a line at another rate still fill the
        // threshold: such bytes are shown, but they are no reply, and bring no value and no
        // green lamp.
        if (bytes.plainlyGarbled(m_state.WholeReply))
            return;
        decoder->second(bytes);
    }

    m_lamps.raise(StatusLamps::Green);
}
