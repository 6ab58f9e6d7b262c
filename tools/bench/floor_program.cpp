/*
 * Polls the sensor and shows each reply with no checking. The constructor opens the port but
 * leaves the timer stopped, so polling begins once a caller starts it through timer(). Each tick
 * then sends the request, and readReply gathers the answer.
 */
#include "floor_program.h"

namespace {

// Station 1, function 3, register 0, one register; CRC 84 0A, low byte first.
const QByteArray Request = QByteArray::fromHex("010300000001840A");
constexpr int ReplyLength = 7;

QString hexOf(const QByteArray &frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

} // namespace

FloorProgram::FloorProgram(const QString &device)
    : m_value(this)
    , m_frames(this)
{
    resize(919, 653);
    m_value.setGeometry(144, 120, 193, 52);
    m_value.setAlignment(Qt::AlignCenter);
    m_value.setFont(QFont(QStringLiteral("宋体"), 36));
    m_frames.setGeometry(72, 568, 825, 41);
    m_frames.setReadOnly(true);

    m_port.setPortName(device);
    m_port.setBaudRate(9600);
    m_port.open(QIODevice::ReadWrite);
    connect(&m_port, &QSerialPort::readyRead, this, &FloorProgram::readReply);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &FloorProgram::tick);
}

void FloorProgram::tick()
{
    m_frames.clear();
    // Drops a partial reply, whose bytes would shift the offsets that readReply uses.
    m_reply.clear();
    m_port.write(Request);
    m_frames.appendPlainText(hexOf(Request));
}

void FloorProgram::readReply()
{
    m_reply += m_port.readAll();
    // readyRead may deliver a reply in pieces, so nothing is shown or counted until all seven
    // bytes are in.
    if (m_reply.size() < ReplyLength)
        return;
    // The register, high byte first, at bytes 3 and 4.
    m_value.setNum(quint8(m_reply[3]) << 8 | quint8(m_reply[4]));
    m_frames.appendPlainText(hexOf(m_reply));
    ++m_replies;
}
