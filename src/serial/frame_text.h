#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

// A byte as two upper-case hexadecimal digits: "00", "0A", "FF".
QString FormatHex(std::uint8_t bb);
// Each byte's text followed by one space: 8 bytes give 24 characters.
QString SentFrameText(std::span<const std::uint8_t> bytes);
// Each byte's text preceded by one space: n bytes give 3n characters.
QString ReceivedText(const QByteArray &bytes);

// A frame's bytes as the line carries them, and back.
QByteArray frameBytes(std::span<const std::uint8_t> bytes);
std::span<const std::uint8_t> byteSpan(const QByteArray &bytes);
