#pragma once

#include "modbus/frame_view.h"
#include "modbus/reply_frame.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <optional>

// The bytes one receive event read. Decoders reach them only through at(), which has no
// byte past the end: a reply shorter than a decoder expects never leads it out of bounds.
class ReplyBytes
{
public:
    explicit ReplyBytes(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    std::optional<std::uint8_t> at(qsizetype i) const
    {
        if (i < 0 || i >= m_bytes.size())
            return std::nullopt;
        return static_cast<std::uint8_t>(m_bytes[i]);
    }
    qsizetype size() const { return m_bytes.size(); }
    // Whether they are plainly no reply (see plainlyGarbled): noise, two senders at once.
    bool plainlyGarbled(qsizetype awaited) const
    {
        return ::plainlyGarbled(std::span(reinterpret_cast<const std::uint8_t *>(m_bytes.constData()),
                                          std::size_t(m_bytes.size())),
                                std::size_t(std::max<qsizetype>(awaited, 0)));
    }
    const QByteArray &bytes() const { return m_bytes; }
    FrameView frame() const { return FrameView(m_bytes); }

private:
    QByteArray m_bytes;
};
