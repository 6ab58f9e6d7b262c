#include "serial/modbus_tcp_link.h"

#include "modbus/mbap_frame.h"
#include "modbus/request_frame.h"

#include <algorithm>
#include <span>
#include <utility>

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

// Exception 0A (gateway path unavailable) or 0B (gateway target device failed to respond):
// the gateway's word for a station that did not answer on its line. The master takes it as
// it takes a silent station on a line of its own.
bool gatewaySaysSilent(std::span<const std::uint8_t> frame)
{
    return frame.size() >= MbapHeaderBytes + 2 && (frame[7] & 0x80) && (frame[8] == 0x0A || frame[8] == 0x0B);
}

} // namespace

QByteArray ModbusTcpFraming::request(const QByteArray &bytes)
{
    if (bytes.size() != std::tuple_size_v<RequestFrame>)
        return bytes;
    RequestFrame rtu{};
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char *>(rtu.data()));
    ++m_transaction;
    // What is left of an earlier reply is out of step with this request.
    m_stream.clear();
    const std::vector<std::uint8_t> frame = mbapFrame(requestUnit(rtu), m_transaction);
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

ModbusTcpFraming::Taken ModbusTcpFraming::take(const QByteArray &bytes)
{
    m_stream += bytes;
    Taken taken;
    while (const std::optional<MbapHead> head = mbapHead(bytesOf(m_stream))) {
        if (!mbapLengthPossible(*head)) {
            // No frame begins here: the bytes go on as they are, for the master to judge.
            taken.replies += std::exchange(m_stream, {});
            break;
        }
        if (std::size_t(m_stream.size()) < head->length)
            break;
        const bool current = head->transaction == m_transaction;
        const bool silent = gatewaySaysSilent(bytesOf(m_stream));
        if (current && !silent) {
            const std::vector<std::uint8_t> rtu = rtuFromMbap(bytesOf(m_stream.first(qsizetype(head->length))));
            taken.replies += QByteArray(reinterpret_cast<const char *>(rtu.data()), qsizetype(rtu.size()));
        }
        taken.silent = taken.silent || (current && silent);
        m_stream.remove(0, qsizetype(head->length));
    }
    return taken;
}

QByteArray ModbusTcpLink::read(QDeadlineTimer deadline)
{
    for (;;) {
        const QByteArray more = m_connection.read(deadline);
        if (more.isEmpty())
            return {};
        const ModbusTcpFraming::Taken taken = m_framing.take(more);
        // Nothing more comes for this request once the gateway said so.
        if (!taken.replies.isEmpty() || taken.silent)
            return taken.replies;
    }
}
