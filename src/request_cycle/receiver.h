#pragma once

#include "request_cycle/exchange_state.h"
#include "modbus/request_frame.h"

class CommControl;
class QLineEdit;

// Drops what the last reply left unread and disarms the receive event.
void FlushReceiver(CommControl &comm);
// The receive event comes once n bytes are buffered.
void ArmReceiver(CommControl &comm, int n);
// The window takes the frame as its last request: CmdText := its sent text, shown in
// txtCommand; HiByte, LoByte := its CRC bytes, 6 and 7.
void EchoFrame(ExchangeState &state, QLineEdit *txtCommand, const RequestFrame &frame);
// The frame goes out whole, in one write.
void SendFrame(CommControl &comm, const RequestFrame &frame);
