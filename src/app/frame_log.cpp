#include "app/frame_log.h"

#include "serial/comm_control.h"
#include "serial/frame_text.h"
#include "serial/local_time.h"

#include <QDateTime>
#include <QDir>

#include <cstdio>
#include <span>

namespace {

// The name of a serial event kind in the log ("line lost"); empty for a kind without one.
QString eventName(int kind)
{
    switch (kind) {
    case CommControl::comEvCD: return QStringLiteral("line lost");
    case CommControl::comEventBreak: return QStringLiteral("break");
    case CommControl::comEventFrame: return QStringLiteral("framing error");
    case CommControl::comEventOverrun: return QStringLiteral("overrun");
    case CommControl::comEventRxOver: return QStringLiteral("input buffer overflow");
    case CommControl::comEventRxParity: return QStringLiteral("parity error");
    case CommControl::comEventTxFull: return QStringLiteral("output buffer full");
    default: return {};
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
    connect(&comm, &CommControl::bytesSent, this, [this](const QByteArray &bytes) {
        const std::span<const std::uint8_t> frame(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                                  std::size_t(bytes.size()));
        writeLine(QStringLiteral("TX ") + SentFrameText(frame));
    });
    connect(&comm, &CommControl::bytesRead, this,
            [this](const QByteArray &bytes) { writeLine(QStringLiteral("RX") + ReceivedText(bytes)); });
    connect(&comm, &CommControl::bytesDropped, this,
            [this](const QByteArray &bytes) { writeLine(QStringLiteral("DROP") + ReceivedText(bytes)); });
    connect(&comm, &CommControl::OnComm, this, [this, &comm] {
        const int kind = comm.CommEvent();
        if (kind == CommControl::comEvReceive)
            return;
        const QString name = eventName(kind);
        writeLine(QStringLiteral("EVENT %1").arg(kind) + (name.isEmpty() ? QString() : u' ' + name));
    });
}

void FrameLog::writeLine(const QString &text)
{
    if (!m_output.isOpen())
        return;
    const QString time = localIsoTime(QDateTime::currentMSecsSinceEpoch());
    QByteArray note;
    if (m_lost > 0)
        note = (time + QStringLiteral(" LOST %1 %2\n").arg(m_lost).arg(QLatin1String(m_lost == 1 ? "line" : "lines"))).toUtf8();
    // One write for the note and the line: a pipe takes up to PIPE_BUF bytes whole or not at
    // all, so the note never stands without its line.
    const QByteArray bytes = note + (time + u' ' + text + u'\n').toUtf8();
    const qint64 written = m_output.write(bytes);
    if (written < 0) {
        std::fprintf(stderr, "kv4730-tool: writing the frame log %s failed: %s; running without it\n",
                     qPrintable(QDir::toNativeSeparators(m_path)), qPrintable(m_output.errorString()));
        m_output.close();
        return;
    }
    if (written >= note.size())
        m_lost = 0;
    if (written < bytes.size())
        ++m_lost;
}
