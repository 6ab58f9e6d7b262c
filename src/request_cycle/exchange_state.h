#pragma once

#include "modbus/crc16.h"

#include <QString>

#include <cstdint>

// Reply kinds: the values CmdKind takes.
enum ReplyKind : std::int16_t {
    NoReply = 0,          // start-up: frames are shown, not decoded
    MeasurementReply = 1,
    ParameterReadReply = 2,
    ParameterWriteReply = 3, // shown only
    AddressReply = 5,
};

// The part of the window state the request/reply cycle works with: HiByte and LoByte hold the
// CRC bytes of the last request sent.
struct ExchangeState : CrcBytes
{
    QString CmdText;              // frame text of the last request sent
    std::int16_t CmdKind = NoReply;
    std::int16_t ReplyLen = 0;    // reply bytes awaited; the threshold armed for them
    std::int32_t EventCount = 0;  // serial events, plus 65535 readings outside slot 0
    // The length of the whole reply the last operation awaits, which ReplyLen is not always (6
    // for the 8-byte echo of an address change; the last query's under the upload mode's
    // 11-byte frames): bytes as long as it are judged whole, whatever a garbled head announces.
    // 0 while none is awaited.
    std::int16_t WholeReply = 0;
};

// EventCount + 1, held at the largest 32-bit value rather than wrapping to negative.
void countEvent(ExchangeState &state);
