#include "serial/modbus_tcp_link.h"

#include "modbus/mbap_frame.h"
#include "modbus/request_frame.h"

#include <algorithm>
#include <span>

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

bool ModbusTcpLink::write(const QByteArray &bytes)
{
    // The master's requests are whole RTU frames of 8 bytes.
    if (bytes.size() != std::tuple_size_v<RequestFrame>)
        return m_connection.write(bytes);
    RequestFrame rtu{};
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char *>(rtu.data()));
    ++m_transaction;
    // What is left of an earlier reply is out of step with this request.
    m_stream.clear();
    const std::vector<std::uint8_t> frame = mbapFrame(requestUnit(rtu), m_transaction);
    return m_connection.write(QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())));
}

QByteArray ModbusTcpLink::read(QDeadlineTimer deadline)
{
    for (;;) {
        QByteArray replies;
        while (const std::optional<MbapHead> head = mbapHead(bytesOf(m_stream))) {
            if (!mbapLengthPossible(*head)) {
                // No frame begins here: hand over the bytes as they are, for the master to judge.
                replies += std::exchange(m_stream, {});
                break;
            }
            if (std::size_t(m_stream.size()) < head->length)
                break;
            const bool current = head->transaction == m_transaction;
            const bool silent = gatewaySaysSilent(bytesOf(m_stream));
            if (current && !silent) {
                const std::vector<std::uint8_t> rtu = rtuFromMbap(bytesOf(m_stream.first(qsizetype(head->length))));
                replies += QByteArray(reinterpret_cast<const char *>(rtu.data()), qsizetype(rtu.size()));
            }
            m_stream.remove(0, qsizetype(head->length));
            // Nothing more comes for this request: the wait ends here, as at a deadline.
            if (current && silent)
                return replies;
        }
        if (!replies.isEmpty())
            return replies;
        const QByteArray more = m_connection.read(deadline);
        if (more.isEmpty())
            return {};
        m_stream += more;
    }
}
