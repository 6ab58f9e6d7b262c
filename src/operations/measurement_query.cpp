#include "operations/measurement_query.h"

#include "exchange/received_box.h"
#include "exchange/receiver.h"
#include "exchange/reply_bytes.h"
#include "exchange/status_lamps.h"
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
    const Controls &ui = m.ui;
    ui.PictureShow->setVisible(true);
    m.state.CmdText.clear();

    const std::optional<double> station = readNumber(ui.txtStationID->text().toStdString());
    if (!station)
        return m.prompter.message(Messages::shown(Messages::BadStation));
    const std::optional<double> function = readNumber(ui.txtFunID->text().toStdString());
    if (!function)
        return m.prompter.message(Messages::shown(Messages::BadFunction));
    const std::optional<double> count = readNumber(ui.txtDataLength->text().toStdString());
    if (!count)
        return m.prompter.message(Messages::shown(Messages::BadDataLength));
    const std::optional<double> start = readNumber(ui.txtStartID->text().toStdString());
    if (!start)
        return m.prompter.message(Messages::shown(Messages::BadStart));
    const std::int64_t n = roundDown(*count);
    if (n < 1 || n > MaxMeasurementRegisters)
        return m.prompter.message(Messages::shown(Messages::DataLengthRange));

    clearReceived(ui.txtState);
    for (int slot = 0; slot < 3; ++slot)
        setTextColour(ui.txtValue[slot], kAwaitedColour);

    if (!portOpenOrReported(m))
        return;
    m.lamps.raise(StatusLamps::Yellow);
    FlushReceiver(m.comm);

    // A byte whose value does not fit 0..255 is sent as 0.
    const RequestFrame frame = MeasurementRequest(asByte(roundDown(*station)).value_or(0),
                                                  asByte(roundHalfEven(*function)).value_or(0),
                                                  asByte(roundDown(*start)).value_or(0),
                                                  static_cast<std::uint8_t>(n));
    // Whatever the function, the reply awaited is a read reply of the registers asked.
    m.state.ReplyLen = static_cast<std::int16_t>(readReplyLength(registersAsked(frame)));
    m.state.WholeReply = m.state.ReplyLen;
    ArmReceiver(m.comm, m.state.ReplyLen);
    m.state.CmdKind = MeasurementReply;
    SendFrame(m.comm, frame);
    EchoFrame(m.state, ui.txtCommand, frame);
    if (m_listener.querySent)
        m_listener.querySent();
}

void MeasurementQuery::DecodeMeasurementReply(const ReplyBytes &bytes)
{
    const Controls &ui = m.ui;
    std::int64_t slot = firstSlot(ui.txtStartID->text());

    // ReplyLen decides how many registers, whatever arrived.
    const FrameView reply = bytes.frame();
    for (int i = 0; 3 + 2 * i <= m.state.ReplyLen - 3; ++i, ++slot) {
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
            countEvent(m.state);
            ui.lblErrCounter->setText(QString::number(m.state.EventCount));
        } else {
            text = hundredthsText(v);
        }
        if (slot >= 0 && slot < kSlots) {
            ui.txtValue[slot]->setText(text);
            setTextColour(ui.txtValue[slot], kDecodedColour);
            if (slot == 0 && m_listener.illuminance)
                m_listener.illuminance(reply.station().value_or(0), v);
        }
    }

    // The receive handler emptied the buffer, the driver's queue included, right before it
    // called this decoder, and no event has been handled since: a byte the driver took in
    // meanwhile is one that arrives after this step, which the buffer keeps. So an empty buffer
    // is left as it is, without a second call into the driver.
    if (m.comm.InBufferCount() != 0)
        m.comm.setInBufferCount(0);
    m.comm.setInputLen(0);
    m.comm.setInputMode(1);
}
