// A Modbus TCP gateway in front of an RTU line, made of libmodbus: its TCP server takes each
// request, its RTU client asks the station of the request's unit id, and the reply goes back
// behind the request's MBAP header. As gateways that forward the standard functions do, it
// refuses a function it does not know (the sensor's own address read, 0x25) with exception 01,
// and answers 0B (gateway target failed to respond) for a station that is silent.
//
//     kv4730-test-gateway PORT DEVICE BAUD
//
// One client at a time; "listening" on standard output once it accepts connections.

#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int IllegalFunction = 0x01;
constexpr int TargetFailedToRespond = 0x0B;

bool receiveAll(int fd, std::uint8_t *bytes, int size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, bytes, size_t(size), 0);
        if (n <= 0)
            return false;
        bytes += n;
        size -= int(n);
    }
    return true;
}

// One request by its MBAP header's length, whatever its function; its size, or -1 once the
// client went away or sent what no request is.
int receiveRequest(int fd, std::uint8_t *query)
{
    if (!receiveAll(fd, query, 7))
        return -1;
    const int following = query[4] << 8 | query[5];
    if (following < 2 || following > MODBUS_TCP_MAX_ADU_LENGTH - 6 || !receiveAll(fd, query + 7, following - 1))
        return -1;
    return 6 + following;
}

bool sendAll(int fd, const std::uint8_t *bytes, int size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= int(n);
    }
    return true;
}

// The reply behind the request's transaction id; pdu: function and data, no CRC.
bool reply(int fd, const std::uint8_t *query, std::uint8_t unit, const std::uint8_t *pdu, int pduSize)
{
    std::uint8_t frame[MODBUS_TCP_MAX_ADU_LENGTH];
    const int following = pduSize + 1;
    frame[0] = query[0];
    frame[1] = query[1];
    frame[2] = frame[3] = 0;
    frame[4] = std::uint8_t(following >> 8);
    frame[5] = std::uint8_t(following & 0xFF);
    frame[6] = unit;
    std::memcpy(frame + 7, pdu, size_t(pduSize));
    return sendAll(fd, frame, 7 + pduSize);
}

bool exception(int fd, const std::uint8_t *query, int code)
{
    const std::uint8_t pdu[2] = {std::uint8_t(query[7] | 0x80), std::uint8_t(code)};
    return reply(fd, query, query[6], pdu, 2);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kv4730-test-gateway PORT DEVICE BAUD\n");
        return 2;
    }
    modbus_t *rtu = modbus_new_rtu(argv[2], std::atoi(argv[3]), 'N', 8, 1);
    modbus_t *tcp = modbus_new_tcp("127.0.0.1", std::atoi(argv[1]));
    if (!rtu || !tcp || modbus_connect(rtu) != 0) {
        std::fprintf(stderr, "kv4730-test-gateway: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_response_timeout(rtu, 0, 500'000);
    if (std::getenv("KV4730_GATEWAY_DEBUG"))
        modbus_set_debug(rtu, 1), std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int listening = modbus_tcp_listen(tcp, 1);
    if (listening < 0) {
        std::fprintf(stderr, "kv4730-test-gateway: %s\n", modbus_strerror(errno));
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    int server = listening;
    for (;;) {
        if (modbus_tcp_accept(tcp, &server) < 0)
            return 1;
        const int fd = modbus_get_socket(tcp);
        std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            const int size = receiveRequest(fd, query);
            if (size < 0)
                break; // the client went away
            if (size < 8)
                continue;
            const std::uint8_t unit = query[6];
            const std::uint8_t function = query[7];
            bool sent = true;
            if (function != 0x03 && function != 0x04 && function != 0x06) {
                sent = exception(fd, query, IllegalFunction);
            } else {
                // The unit id and the protocol unit are the RTU request; libmodbus adds the CRC.
                std::uint8_t raw[MODBUS_RTU_MAX_ADU_LENGTH];
                raw[0] = unit;
                std::memcpy(raw + 1, query + 7, size_t(size - 7));
                // libmodbus takes only a reply from the station it was told of.
                modbus_set_slave(rtu, unit);
                modbus_flush(rtu);
                std::uint8_t answer[MODBUS_RTU_MAX_ADU_LENGTH];
                if (modbus_send_raw_request(rtu, raw, size - 6) < 0) {
                    sent = exception(fd, query, TargetFailedToRespond);
                } else {
                    const int got = modbus_receive_confirmation(rtu, answer);
                    sent = got < 4 ? exception(fd, query, TargetFailedToRespond) : reply(fd, query, unit, answer + 1, got - 3);
                }
            }
            if (!sent)
                break;
        }
        ::close(fd);
    }
}
