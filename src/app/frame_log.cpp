/*
 * Writes the serial traffic to a LineOutput, one timed line per signal. attach connects the
 * CommControl's signals to writeFrame or, for events, straight to writeLine, where every line ends
 * up. writeLine also keeps the count of lines lost to a full output and puts it ahead of the next
 * line. Once a write fails the output is closed, and the handlers, still connected, return at
 * once.
 */
#include "app/frame_log.h"

#include "modbus/frame_line.h"
#include "serial/comm_control.h"
#include "serial/frame_text.h"

#include <QDateTime>
#include <QDir>

#include <cstdio>
#include <string>

namespace {

// The name of a serial event kind in the log ("line lost"); empty for a kind without one.
const char *eventName(int kind)
{
    switch (kind) {
    case CommControl::comEvCD: return "line lost";
    case CommControl::comEventBreak: return "break";
    case CommControl::comEventFrame: return "framing error";
    case CommControl::comEventOverrun: return "overrun";
    case CommControl::comEventRxOver: return "input buffer overflow";
    case CommControl::comEventRxParity: return "parity error";
    case CommControl::comEventTxFull: return "output buffer full";
    default: return "";
    }
}

} // namespace

FrameLog::FrameLog(QObject *parent) : QObject(parent) {}

bool FrameLog::open(const QString &path, QString *error)
{
    m_path = path;
    m_lost = 0;
    return m_output.open(path, error);
}

void FrameLog::attach(CommControl &comm)
{
    connect(&comm, &CommControl::bytesSent, this, [this](const QByteArray &bytes) { writeFrame("TX", bytes); });
    connect(&comm, &CommControl::bytesRead, this, [this](const QByteArray &bytes) { writeFrame("RX", bytes); });
    connect(&comm, &CommControl::bytesDropped, this, [this](const QByteArray &bytes) { writeFrame("DROP", bytes); });
    // OnComm carries no kind, so it is read from comm inside the handler. Receives are left out
    // because bytesRead already logs their bytes.
    connect(&comm, &CommControl::OnComm, this, [this, &comm] {
        const int kind = comm.CommEvent();
        if (kind == CommControl::comEvReceive || !m_output.isOpen())
            return;
        const std::string name = eventName(kind);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A kind that eventName does not know is logged by its number alone.
        writeLine(now, logLine(now, "EVENT " + std::to_string(kind) + (name.empty() ? "" : " " + name)));
    });
}

void FrameLog::writeFrame(const char *direction, const QByteArray &bytes)
{
    if (!m_output.isOpen())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    writeLine(now, frameLine(now, direction, byteSpan(bytes)));
}

void FrameLog::writeLine(qint64 atMs, const std::string &line)
{
    std::string note;
    // The note shares the time of the line it precedes, not that of the losses.
    if (m_lost > 0)
        note = logLine(atMs, "LOST " + std::to_string(m_lost) + (m_lost == 1 ? " line" : " lines")) + '\n';
    // One write for the note and the line: a pipe takes up to PIPE_BUF bytes whole or not at
    // all, so the note never stands without its line.
    const QByteArray bytes = QByteArray::fromStdString(note + line + '\n');
    const qint64 written = m_output.write(bytes);
    if (written < 0) {
        std::fprintf(stderr, "kv4730-tool: writing the frame log %s failed: %s; running without it\n",
                     qPrintable(QDir::toNativeSeparators(m_path)), qPrintable(m_output.errorString()));
        m_output.close();
        return;
    }
    // The count is cleared only once the whole note is out, then a cut line counts anew. With 12
    // lost and a 44-byte note, 0 bytes written gives 13, 44 or more but not all gives 1, and
    // everything gives 0.
    if (written >= qint64(note.size()))
        m_lost = 0;
    if (written < bytes.size())
        ++m_lost;
}
