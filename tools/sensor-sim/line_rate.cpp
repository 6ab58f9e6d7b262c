#include "line_rate.h"

// termios2 carries the rate as a number; <termios.h> would clash with these definitions.
#include <asm/termbits.h>
#include <sys/ioctl.h>

std::optional<int> terminalBaud(int fd)
{
    struct termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0 || tio.c_ospeed == 0)
        return std::nullopt;
    return static_cast<int>(tio.c_ospeed);
}
