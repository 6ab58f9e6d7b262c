#include "operations/measurement_query.h"

#include "request_cycle/received_box.h"
#include "request_cycle/receiver.h"
#include "request_cycle/reply_bytes.h"
#include "request_cycle/status_lamps.h"
#include "modbus/number_text.h"
#include "modbus/request_frame.h"
#include "operations/measurement_display.h"
#include "operations/messages.h"
#include "operations/port_checks.h"
#include "operations/prompter.h"
#include "operations/value_colour.h"
#include "serial/comm_control.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

constexpr int kSlots = 4;

// The first value box a reply fills, from the start register as the box holds it now.
std::int64_t firstSlot(const QString &startText)
{
    const std::optional<double> start = readNumber(startText.toStdString());
    if (!start)
        return 0;
    // Beyond a thousand either way the result is the same; the bound keeps the sum in range.
    const std::int64_t s = std::clamp<std::int64_t>(roundDown(*start), -1000, 1000);
    const std::int64_t slot = s == 0 ? 0 : (s - 1) * 2;
    return slot > 23 ? 0 : slot;
}

} // namespace

void MeasurementQuery::run()
{
    const Controls &ui = m_context.ui;
    ui.PictureShow->setVisible(true);
    m_context.state.CmdText.clear();

    const std::optional<double> station = readNumber(ui.txtStationID->text().toStdString());
    if (!station)
        return m_context.prompter.message(Messages::shown(Messages::BadStation));
    const std::optional<double> function = readNumber(ui.txtFunID->text().toStdString());
    if (!function)
        return m_context.prompter.message(Messages::shown(Messages::BadFunction));
    const std::optional<double> count = readNumber(ui.txtDataLength->text().toStdString());
    if (!count)
        return m_context.prompter.message(Messages::shown(Messages::BadDataLength));
    const std::optional<double> start = readNumber(ui.txtStartID->text().toStdString());
    if (!start)
        return m_context.prompter.message(Messages::shown(Messages::BadStart));
    const std::int64_t n = roundDown(*count);
    if (n < 1 || n > MaxMeasurementRegisters)
        return m_context.prompter.message(Messages::shown(Messages::DataLengthRange));

    clearReceived(ui.txtState);
    for (int slot = 0; slot < 3; ++slot) {
        if (textColour(ui.txtValue[slot]) != kAwaitedColour)
            m_heldRepaint.hold(ui.txtValue[slot]);
        setTextColour(ui.txtValue[slot], kAwaitedColour);
    }

    if (!portOpenOrReported(m_context))
        return;
    m_context.lamps.raise(StatusLamps::Yellow);
    FlushReceiver(m_context.comm);

    // A byte whose value does not fit 0..255 is sent as 0.
    const RequestFrame frame = MeasurementRequest(asByte(roundDown(*station)).value_or(0),
                                                  asByte(roundHalfEven(*function)).value_or(0),
                                                  asByte(roundDown(*start)).value_or(0),
                                                  static_cast<std::uint8_t>(n));
    // Whatever the function, the reply awaited is a read reply of the registers asked.
    m_context.state.ReplyLen = static_cast<std::int16_t>(readReplyLength(registersAsked(frame)));
    m_context.state.WholeReply = m_context.state.ReplyLen;
    ArmReceiver(m_context.comm, m_context.state.ReplyLen);
    m_context.state.CmdKind = MeasurementReply;
    SendFrame(m_context.comm, frame);
    EchoFrame(m_context.state, ui.txtCommand, frame);
    if (m_listener.querySent)
        m_listener.querySent();
}

void MeasurementQuery::DecodeMeasurementReply(const ReplyBytes &bytes)
{
    const Controls &ui = m_context.ui;
    std::int64_t slot = firstSlot(ui.txtStartID->text());

    // ReplyLen decides how many registers, whatever arrived.
    const FrameView reply = bytes.frame();
    for (int i = 0; 3 + 2 * i <= m_context.state.ReplyLen - 3; ++i, ++slot) {
        // A register whose bytes did not arrive (an 11-byte upload frame under a longer
        // ReplyLen) leaves its box as it is; the following slots keep their places.
        const std::optional<std::uint16_t> value = reply.registerInPlace(std::size_t(i));
        if (!value)
            continue;
        const std::uint16_t v = *value;
        QString text;
        if (slot == 0) {
            text = QString::number(v);
        } else if (v == 65535) {
            text = QStringLiteral("0");
            countEvent(m_context.state);
            ui.lblErrCounter->setText(QString::number(m_context.state.EventCount));
        } else {
            text = hundredthsText(v);
        }
        if (slot >= 0 && slot < kSlots) {
            ui.txtValue[slot]->setText(text);
            setTextColour(ui.txtValue[slot], kDecodedColour);
            m_heldRepaint.release(ui.txtValue[slot]);
            if (slot == 0 && m_listener.illuminance)
                m_listener.illuminance(reply.station().value_or(0), v);
        }
    }

    // The receive handler emptied the buffer, the driver's queue included, right before it
    // called this decoder, and no event has been handled since: a byte the driver took in
    // meanwhile is one that arrives after this step, which the buffer keeps. So an empty buffer
    // is left as it is, without a second call into the driver.
    if (m_context.comm.InBufferCount() != 0)
        m_context.comm.setInBufferCount(0);
    m_context.comm.setInputLen(0);
    m_context.comm.setInputMode(1);
}
