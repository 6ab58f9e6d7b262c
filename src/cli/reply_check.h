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
};

// received: every byte since the request. frameEnded: the line has been silent for 3.5
// characters after them, which ends a frame however long it is.
ReplyCheck checkReply(const RequestFrame &request, const QByteArray &received, bool frameEnded);

// "exception 02 ILLEGAL DATA ADDRESS"
QString exceptionText(int code);
