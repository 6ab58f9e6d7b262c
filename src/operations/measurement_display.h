#pragma once

#include <QString>

#include <cstdint>

// The text of register value v in a measurement slot other than 0 (slot 0 shows v itself):
// hundredths, readings above 20000 taken as negative 16-bit values. 65535 is handled by the
// caller (shown as "0" and counted).
QString hundredthsText(std::uint16_t v);
