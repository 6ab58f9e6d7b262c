#include "serial/frame_text.h"

QString FormatHex(std::uint8_t bb)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const char text[2] = {digits[bb >> 4], digits[bb & 0x0F]};
    return QString::fromLatin1(text, 2);
}

QString SentFrameText(std::span<const std::uint8_t> bytes)
{
    QString text;
    text.reserve(int(bytes.size()) * 3);
    for (const std::uint8_t b : bytes)
        text += FormatHex(b) + u' ';
    return text;
}

QString ReceivedText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char c : bytes)
        text += u' ' + FormatHex(static_cast<std::uint8_t>(c));
    return text;
}
