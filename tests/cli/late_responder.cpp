// A responder of its own, independent of the virtual bus: sensors on a pseudo-terminal that
// answer a read of holding registers some milliseconds after the request, each on its own
// clock, as real sensors do. Usage: late_responder LINK BAUD STATION:MS[:junk] ...; with junk
// the station sends 5 bytes that make no frame instead of its reply.
// It makes LINK a link to the terminal, prints "ready" and answers until its standard input
// closes. Its turnaround runs from the end of the request on the wire (the terminal delivers
// it at once: its wire time is added) to the start of the reply's first byte, and the reply is
// handed over when that byte would be in.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::uint16_t crc(const std::uint8_t *bytes, std::size_t n)
{
    std::uint16_t value = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        value ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
    }
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4)
        return 2;
    const std::string link = argv[1];
    const double characterNs = 10e9 / std::atof(argv[2]);
    std::map<int, int> turnaroundMs;
    std::map<int, bool> junk;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto colon = arg.find(':');
        const int station = std::stoi(arg.substr(0, colon));
        turnaroundMs[station] = std::stoi(arg.substr(colon + 1));
        junk[station] = arg.ends_with(":junk");
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 1;
    const std::string slave = ptsname(master);
    // Held open here, so that the line never hangs up between masters; raw, as a line is.
    const int keeper = open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(keeper, &tio);
    cfmakeraw(&tio);
    tcsetattr(keeper, TCSANOW, &tio);
    unlink(link.c_str());
    if (symlink(slave.c_str(), link.c_str()) != 0)
        return 1;
    std::puts("ready");
    std::fflush(stdout);

    std::multimap<Clock::time_point, std::vector<std::uint8_t>> due;
    std::vector<std::uint8_t> pending;
    std::uint16_t reading = 100;
    for (;;) {
        timespec wait{};
        if (!due.empty()) {
            const auto ns = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(due.begin()->first - Clock::now()).count());
            wait.tv_sec = time_t(ns / 1'000'000'000);
            wait.tv_nsec = long(ns % 1'000'000'000);
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        ppoll(fds, 2, due.empty() ? nullptr : &wait, nullptr);
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0)
                break;
        }
        const Clock::time_point now = Clock::now();
        std::uint8_t buffer[256];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
            pending.insert(pending.end(), buffer, buffer + n);
        // Every request the master sends is 8 bytes: station, function, address, count, CRC.
        while (pending.size() >= 8) {
            const std::uint8_t *r = pending.data();
            const bool whole = crc(r, 6) == std::uint16_t(r[6] | (r[7] << 8));
            if (!whole) {
                pending.erase(pending.begin());
                continue;
            }
            const auto it = turnaroundMs.find(r[0]);
            if (it != turnaroundMs.end() && r[1] == 3 && r[4] == 0 && r[5] == 1) {
                ++reading;
                std::vector<std::uint8_t> reply{r[0], 3, 2, std::uint8_t(reading >> 8), std::uint8_t(reading & 0xFF)};
                const std::uint16_t c = crc(reply.data(), reply.size());
                reply.push_back(std::uint8_t(c & 0xFF));
                reply.push_back(std::uint8_t(c >> 8));
                if (junk[r[0]])
                    reply = {0x00, 0xFF, 0x00, 0xFF, 0x00};
                const auto at = now + std::chrono::nanoseconds(std::int64_t(9 * characterNs))
                    + std::chrono::milliseconds(it->second);
                due.emplace(at, std::move(reply));
            }
            pending.erase(pending.begin(), pending.begin() + 8);
        }
        while (!due.empty() && due.begin()->first <= Clock::now()) {
            const auto &reply = due.begin()->second;
            if (write(master, reply.data(), reply.size()) < 0)
                break;
            due.erase(due.begin());
        }
    }
    unlink(link.c_str());
    close(keeper);
    close(master);
    return 0;
}
