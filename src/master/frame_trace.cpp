/*
 * Writes stamped lines about serial traffic and events to standard error. Each public method tests
 * the flag before it builds any text, so a disabled trace costs no formatting.
 */
#include "master/frame_trace.h"

#include "modbus/frame_line.h"
#include "serial/frame_text.h"

#include <QDateTime>

#include <cstdio>

namespace {

// Each line flushed as written, so that a pipe or a file sees it at once.
void print(const std::string &line)
{
    std::fputs((line + '\n').c_str(), stderr);
    std::fflush(stderr);
}

qint64 now()
{
    // Wall-clock time, which can jump when the system clock is set: fit for stamping lines, not
    // for measuring durations.
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

void FrameTrace::sent(std::span<const std::uint8_t> frame) const
{
    if (m_enabled)
        print(frameLine(now(), "TX", frame));
}

void FrameTrace::received(const QByteArray &bytes, const QString &note) const
{
    if (m_enabled)
        print(frameLine(now(), "RX", byteSpan(bytes), note.toStdString()));
}

void FrameTrace::dropped(const QByteArray &bytes) const
{
    if (m_enabled)
        print(frameLine(now(), "DROP", byteSpan(bytes)));
}

void FrameTrace::event(const QString &text) const
{
    if (m_enabled)
        print(logLine(now(), "-- " + text.toStdString()));
}
