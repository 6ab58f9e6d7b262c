#include "cli/frame_trace.h"

#include "cli/console.h"
#include "serial/frame_text.h"

#include <QTime>

#include <span>

namespace {

QString now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

void FrameTrace::sent(const QByteArray &frame) const
{
    if (!m_enabled)
        return;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size()));
    printErr(now() + QStringLiteral(" TX ") + SentFrameText(bytes));
}

void FrameTrace::received(const QByteArray &bytes, const QString &note) const
{
    if (!m_enabled)
        return;
    QString line = now() + QStringLiteral(" RX") + ReceivedText(bytes);
    if (!note.isEmpty())
        line += QStringLiteral("  (") + note + u')';
    printErr(line);
}

void FrameTrace::event(const QString &text) const
{
    if (m_enabled)
        printErr(now() + QStringLiteral(" -- ") + text);
}
