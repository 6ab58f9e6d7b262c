#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A line at a distance, as --port or a COMn file names it:
//   tcp://HOST:PORT         RTU over TCP: a serial device server in its raw mode
//   rfc2217://HOST:PORT     the same, with the rate and framing set remotely (telnet, RFC 2217)
//   modbus-tcp://HOST[:502] a Modbus TCP gateway (MBAP framing; the station is the unit id)
struct LineUrl
{
    enum class Kind { Tcp, Rfc2217, ModbusTcp };
    Kind kind = Kind::Tcp;
    QString host;
    quint16 port = 0;
    QString text; // as written

    // Whether the rate is set from here (RFC 2217) rather than on the device server.
    bool setsRate() const { return kind == Kind::Rfc2217; }
};

// Whether the text is meant as such a URL (it has a scheme); a device path or COMn is not.
bool looksLikeLineUrl(const QString &text);
// The URL, or nullopt with the reason in *error.
std::optional<LineUrl> parseLineUrl(const QString &text, QString *error);
// A COMn file whose one line is such a URL: that URL; nullopt for anything else (a device
// link, a missing file, a file of other content). A file of a URL that does not parse gives
// the reason in *error.
std::optional<LineUrl> lineUrlInFile(const QString &path, QString *error);
// Port n as a network line: the file COMn in the settings directory, when its one line is a
// URL. Looked for before any device of that name (on Windows, before the native COMn).
std::optional<LineUrl> networkPort(std::int16_t n, const QString &settingsDir, QString *error = nullptr);
