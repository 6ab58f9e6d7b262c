/*
 * Writes time-stamped lines about frames sent, bytes received or dropped and other events to
 * standard error, which keeps them out of the results; one switch, checked first in each call,
 * spares the formatting when tracing is off.
 */
#include "cli/frame_trace.h"

#include "cli/console.h"
#include "serial/frame_text.h"

#include <QTime>

namespace {

QString now()
{
    // Local clock time without a date, so times restart at 00:00 past midnight.
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

void FrameTrace::sent(std::span<const std::uint8_t> frame) const
{
    if (!m_enabled)
        return;
    printErr(now() + QStringLiteral(" TX ") + SentFrameText(frame));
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

void FrameTrace::dropped(const QByteArray &bytes) const
{
    if (m_enabled)
        printErr(now() + QStringLiteral(" DROP") + ReceivedText(bytes));
}

void FrameTrace::event(const QString &text) const
{
    if (m_enabled)
        printErr(now() + QStringLiteral(" -- ") + text);
}
