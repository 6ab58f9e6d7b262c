#pragma once

#include <optional>

// The rate set on a terminal, in baud, whether a standard one or any other (as a master sets
// 14400 with BOTHER); empty when it cannot be read or is 0.
std::optional<int> terminalBaud(int fd);
