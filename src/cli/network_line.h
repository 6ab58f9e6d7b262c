#pragma once

#include "serial/line_url.h"

#include <QString>

#include <memory>

class FrameTrace;
class LineLink;
struct Invocation;
struct ReplyDeadline;

// The link and framing a URL in --port names, connected: RTU over a device server's raw TCP
// or RFC 2217, or Modbus TCP to a gateway. The commands see only the link.
class NetworkLine
{
public:
    virtual ~NetworkLine() = default;
    virtual LineLink *link() = 0;
};

// Connected, with *timing's allowance for the network set from the connection's round trip;
// or nullptr with the reason in *error (starting with the option's name when it is the
// command line's fault, such as --bauds on a line whose rate is the device server's).
std::unique_ptr<NetworkLine> openNetworkLine(const LineUrl &url, const Invocation &inv, const FrameTrace &log,
                                             ReplyDeadline *timing, QString *error);
