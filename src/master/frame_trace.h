#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

// With -v: every frame sent and received, one line each on standard error, as frameLine
// writes it for every frame log (the local time with its offset, the bytes, a note).
class FrameTrace
{
public:
    explicit FrameTrace(bool enabled) : m_enabled(enabled) {}

    void sent(std::span<const std::uint8_t> frame) const;
    // note: why the bytes were not taken as the reply ("discarded", "CRC error" …), or empty.
    void received(const QByteArray &bytes, const QString &note = {}) const;
    // Bytes that came while no reply was awaited (the rest of a bad reply, a late one, an
    // unasked frame), let go before the next request.
    void dropped(const QByteArray &bytes) const;
    void event(const QString &text) const;

private:
    bool m_enabled;
};
