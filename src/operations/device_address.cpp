#include "operations/device_address.h"

#include "request_cycle/received_box.h"
#include "request_cycle/receiver.h"
#include "request_cycle/reply_bytes.h"
#include "modbus/number_text.h"
#include "modbus/request_frame.h"
#include "operations/messages.h"
#include "operations/port_checks.h"
#include "operations/prompter.h"
#include "serial/comm_control.h"

#include <QLineEdit>
#include <QPlainTextEdit>

void DeviceAddress::read()
{
    const Controls &ui = m_context.ui;
    clearReceived(ui.txtState);
    m_context.state.CmdKind = AddressReply;
    m_context.state.CmdText.clear();
    FlushReceiver(m_context.comm);
    const RequestFrame frame = AddressReadRequest();
    m_context.state.ReplyLen = 7;
    m_context.state.WholeReply = 7; // FA 25 02, the address, 00, CRC
    EchoFrame(m_context.state, ui.txtCommand, frame);
    // The event comes once the whole reply is in, so that its CRC can be checked: with several
    // sensors on the line their replies collide, and byte 3 alone would pass for an address.
    ArmReceiver(m_context.comm, m_context.state.WholeReply);
    sendIfPortOpen(m_context, frame);
}

void DeviceAddress::change()
{
    const Controls &ui = m_context.ui;
    const std::optional<double> oldText = readNumber(ui.txtSetID[0]->text().toStdString());
    if (!oldText)
        return m_context.prompter.message(Messages::shown(Messages::BadOldAddress));
    const std::optional<double> newText = readNumber(ui.txtSetID[1]->text().toStdString());
    if (!newText)
        return m_context.prompter.message(Messages::shown(Messages::BadNewAddress));
    const std::int64_t oldAddress = roundDown(*oldText);
    const std::int64_t newAddress = roundDown(*newText);
    if (oldAddress < 1 || newAddress < 1)
        return m_context.prompter.message(Messages::shown(Messages::AddressBelowRange));
    if (newAddress > HighestStation)
        return m_context.prompter.message(Messages::shown(Messages::AddressAboveRange));
    // 250 to 255 go out as they are; above that the address is no byte at all.
    const std::optional<std::uint8_t> oldByte = asByte(oldAddress);
    if (!oldByte)
        return m_context.prompter.message(Messages::shown(Messages::AddressBelowRange));

    m_context.state.CmdKind = AddressReply;
    m_context.state.CmdText.clear();
    clearReceived(ui.txtState);
    FlushReceiver(m_context.comm);
    const RequestFrame frame = AddressChangeRequest(*oldByte, static_cast<std::uint8_t>(newAddress));
    m_context.state.ReplyLen = 6;
    m_context.state.WholeReply = std::int16_t(frame.size()); // the echo
    EchoFrame(m_context.state, ui.txtCommand, frame);
    // The whole echo, as for the read: two sensors at the old address answer at once.
    ArmReceiver(m_context.comm, m_context.state.WholeReply);
    sendIfPortOpen(m_context, frame);
}

void DeviceAddress::DecodeAddressReply(const ReplyBytes &bytes)
{
    // A sensor that answers a change with the standard echo of the write to 0x0B00 carries
    // the new address in byte 5; byte 3 there is the register's low byte, always 0.
    const bool writeEcho = bytes.at(1) == 0x06 && bytes.at(2) == 0x0B && bytes.at(3) == 0x00;
    const std::optional<std::uint8_t> address = writeEcho ? bytes.at(5) : bytes.at(3);
    if (!address)
        return;
    const QString text = QString::number(*address);
    m_context.ui.txtSetID[0]->setText(text);
    m_context.ui.txtStationID->setText(text);
}
