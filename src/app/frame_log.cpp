#include "app/frame_log.h"

#include "serial/comm_control.h"
#include "serial/frame_text.h"
#include "serial/local_time.h"

#include <QDateTime>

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
    m_file.setFileName(path);
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    if (error)
        *error = m_file.errorString();
    return false;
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
    if (!m_file.isOpen())
        return;
    const QByteArray line = (localIsoTime(QDateTime::currentMSecsSinceEpoch()) + u' ' + text + u'\n').toUtf8();
    // One write per line: a reader never sees half of one unless the disk refused the rest.
    if (m_file.write(line) != line.size() && !m_failed) {
        m_failed = true;
        std::fprintf(stderr, "kv4730-tool: writing the frame log %s failed: %s\n",
                     qPrintable(m_file.fileName()), qPrintable(m_file.errorString()));
    }
}
