/*
 * Turns bytes into hexadecimal text and moves frames between spans and QByteArray. The text
 * functions size an uninitialized string first and putHex fills it through a raw pointer, so each
 * size must match exactly what is written.
 */
#include "serial/frame_text.h"

namespace {

// Writes the two digits of bb at out; returns the position after them.
QChar *putHex(QChar *out, std::uint8_t bb)
{
    // The high nibble goes first: 0x3C gives '3', then 'C'.
    static constexpr char digits[] = "0123456789ABCDEF";
    *out++ = QLatin1Char(digits[bb >> 4]);
    *out++ = QLatin1Char(digits[bb & 0x0F]);
    return out;
}

} // namespace

QString FormatHex(std::uint8_t bb)
{
    QString text(2, Qt::Uninitialized);
    putHex(text.data(), bb);
    return text;
}

QString SentFrameText(std::span<const std::uint8_t> bytes)
{
    QString text(qsizetype(bytes.size()) * 3, Qt::Uninitialized);
    QChar *out = text.data();
    for (const std::uint8_t b : bytes) {
        out = putHex(out, b);
        *out++ = u' ';
    }
    return text;
}

QString ReceivedText(const QByteArray &bytes)
{
    QString text(bytes.size() * 3, Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        *out++ = u' ';
        out = putHex(out, static_cast<std::uint8_t>(c));
    }
    return text;
}

QByteArray frameBytes(std::span<const std::uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

std::span<const std::uint8_t> byteSpan(const QByteArray &bytes)
{
    // The span borrows the array's memory, so bytes must outlive it unchanged; frameBytes copies
    // instead.
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}
