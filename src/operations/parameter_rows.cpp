/*
 * Reads and writes the sensor's parameter registers, one row at a time. Both requests note the
 * expected reply in the shared state and arm the receiver before the frame goes out, so that a
 * quick answer finds everything in place. A read tests the port first and tolerates bad settings;
 * a write checks its input first and the port last. A read's answer goes to the row kept in
 * ParamIndex.
 */
#include "operations/parameter_rows.h"

#include "request_cycle/received_box.h"
#include "request_cycle/receiver.h"
#include "request_cycle/reply_bytes.h"
#include "request_cycle/status_lamps.h"
#include "modbus/number_text.h"
#include "modbus/parameter_map.h"
#include "operations/messages.h"
#include "operations/port_checks.h"
#include "operations/prompter.h"
#include "serial/comm_control.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

namespace {

// Bounds the entry before scaling. Negative entries down to -65535 pass this test, and
// parameterRegister() then decides on the scaled value.
constexpr float kValueLimit = 65535.0f;

// The station byte of a request: the station box rounded down, or nothing when that is no byte.
std::optional<std::uint8_t> stationByte(const QLineEdit *box)
{
    const std::optional<double> station = readNumber(box->text().toStdString());
    return station ? asByte(roundDown(*station)) : std::nullopt;
}

} // namespace

void ParameterRows::read(int row)
{
    const Controls &ui = m_context.ui;
    m_context.state.CmdText.clear();
    clearReceived(ui.txtState);
    // DecodeParameterReply() gets only the reply bytes, so the row is kept for it here. This comes
    // ahead of the port test: a read on a closed port moves it too.
    m_context.state.ParamIndex = static_cast<std::int16_t>(row);

    if (!portOpenOrReported(m_context))
        return;
    m_context.lamps.raise(StatusLamps::Yellow);
    FlushReceiver(m_context.comm);

    // Here a box that is no number, or gives no byte, is sent as 0.
    const std::optional<double> function = readNumber(ui.txtFunID->text().toStdString());
    const std::optional<double> start = readNumber(ui.txtStartID->text().toStdString());
    // Halves go to the even neighbour, so 2.5 gives function 2 and 3.5 gives 4, whereas the
    // register sum below is rounded down.
    const std::uint8_t functionByte = function ? asByte(roundHalfEven(*function)).value_or(0) : 0;
    const std::uint8_t registerByte = start ? asByte(roundDown(*start + parameterRegisterLow(row))).value_or(0) : 0;
    const RequestFrame frame =
        ParameterReadRequest(stationByte(ui.txtStationID).value_or(0), functionByte, registerByte);

    // One register's reply: station, function, byte count, two data bytes and two CRC bytes.
    m_context.state.ReplyLen = 7;
    m_context.state.WholeReply = 7;
    ArmReceiver(m_context.comm, m_context.state.ReplyLen);
    m_context.state.CmdKind = ParameterReadReply;
    SendFrame(m_context.comm, frame);
    EchoFrame(m_context.state, ui.txtCommand, frame);
}

void ParameterRows::write(int row)
{
    const Controls &ui = m_context.ui;
    const QString refusal = Messages::shown(Messages::BadValue);

    // Every check comes before anything changes: a refused write leaves all as it was.
    const std::optional<double> entry = readNumber(ui.txtsetValue[row]->text().toStdString());
    if (!entry)
        return m_context.prompter.message(refusal);
    const float v = static_cast<float>(*entry); // the value is taken in single precision
    // Floats lie 1/256 apart just below 65536, so 65535.001 has become 65535 and passes; the
    // scaling below still takes the unrounded entry.
    if (v > kValueLimit || v < -kValueLimit)
        return m_context.prompter.message(refusal);
    const std::optional<std::uint16_t> n = parameterRegister(scaledParameter(row, *entry));
    if (!n)
        return m_context.prompter.message(refusal);
    const std::optional<std::uint8_t> station = stationByte(ui.txtStationID);
    if (!station)
        return m_context.prompter.message(Messages::shown(Messages::BadStation));

    // The state and both text boxes change from here on even if the port proves closed, because
    // only the last call tests it.
    m_context.state.CmdKind = ParameterWriteReply;
    m_context.state.CmdText.clear();
    clearReceived(ui.txtState);
    FlushReceiver(m_context.comm);
    const RequestFrame frame =
        ParameterWriteRequest(*station, static_cast<std::uint8_t>(row), *n);
    m_context.state.ReplyLen = 6;
    m_context.state.WholeReply = std::int16_t(frame.size()); // the echo
    EchoFrame(m_context.state, ui.txtCommand, frame);
    ArmReceiver(m_context.comm, 6);
    sendIfPortOpen(m_context, frame);
}

void ParameterRows::DecodeParameterReply(const ReplyBytes &bytes)
{
    // A byte the reply lacks counts as 0.
    const std::uint16_t value = bytes.frame().registerInPlaceOrZeros(0);
    m_context.ui.txtsetValue[m_context.state.ParamIndex]->setText(
        QString::fromStdString(parameterText(m_context.state.ParamIndex, value)));
}
