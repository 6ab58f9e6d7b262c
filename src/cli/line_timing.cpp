#include "cli/line_timing.h"

#include <algorithm>

qint64 characterNs(qint32 baudRate)
{
    return 10 * 1'000'000'000LL / std::max<qint32>(baudRate, 1);
}

qint64 frameSilenceNs(qint32 baudRate)
{
    if (baudRate > 19200)
        return 1'750'000;
    return characterNs(baudRate) * 7 / 2;
}

qint64 wireNs(qint32 baudRate, int bytes)
{
    return characterNs(baudRate) * bytes;
}
