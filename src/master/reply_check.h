#pragma once

#include "modbus/request_frame.h"

#include <QByteArray>
#include <QString>

// How a Modbus RTU master judges what came back for a request: the frame's length follows
// from the request and the reply's own header, its CRC must hold, and it must come from the
// station asked, with the function asked (or that function + 0x80 with an exception code).
struct ReplyCheck
{
    enum class Verdict { Incomplete, Answer, Exception, Malformed };
    Verdict verdict = Verdict::Incomplete;
    int exceptionCode = 0;
    QString problem; // Malformed: what is wrong, for the operator
    bool crcError = false; // Malformed: the bytes have a frame's length, and its CRC fails
};

// received: every byte since the request. timedOut: no further byte came within the
// inter-byte time-out, so what is there is all there will be.
//
// A reply is whole once the length its first bytes announce is in, whatever pauses came
// between its bytes (a USB adapter hands them over in bursts). It is malformed as soon as a
// byte cannot be part of it: another station, another function, a byte count that does not
// fit the registers asked; bytes that came in with it beyond its length make it malformed too.
ReplyCheck checkReply(const RequestFrame &request, const QByteArray &received, bool timedOut);

// What stands at the head of bytes that are not the reply awaited: a frame on its own, by its
// own header (a reply, exception or echo from some station, whole and with its CRC holding,
// such as a late reply to an earlier request), or its start, or a frame whose CRC fails, or
// bytes that cannot begin any reply.
struct ForeignFrame
{
    enum class State { NeedMore, Whole, BadCrc, NotAFrame };
    State state = State::NeedMore;
    int length = 0; // Whole and BadCrc: the frame's length by its header
};
ForeignFrame foreignFrame(const QByteArray &bytes);

// "exception 02 ILLEGAL DATA ADDRESS"
QString exceptionText(int code);
