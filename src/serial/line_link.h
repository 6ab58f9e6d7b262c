#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

// What carries a master's bytes to the sensors: the local serial line, or a connection to a
// serial device server or a Modbus TCP gateway. A link writes, reads until a deadline, and
// reports its loss; what it carries is framed above it.
class LineLink
{
public:
    virtual ~LineLink() = default;

    virtual bool write(const QByteArray &bytes) = 0;
    // The bytes that arrive before the deadline, as soon as any are there; empty when none
    // came in time or the link was lost.
    virtual QByteArray read(QDeadlineTimer deadline) = 0;
    // True once the link is gone for good: a device unplugged, a connection that cannot come back.
    virtual bool isLost() const = 0;
    // A new rate on the line, for what is sent and received from now on; false where the link
    // cannot set it.
    virtual bool setBaudRate(qint32 baudRate) = 0;
    // Whether the far end delivers whole frames and keeps the line's silence and time on the
    // wire itself (a Modbus TCP gateway): the master then keeps neither.
    virtual bool framesItself() const { return false; }
    // Whether the far end may hold a reply back until it has all of it (a device server's
    // packing of bytes into one segment, a gateway always).
    virtual bool holdsReplies() const { return framesItself(); }
};
