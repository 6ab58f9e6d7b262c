#include "operations/measurement_display.h"

QString hundredthsText(std::uint16_t v)
{
    if (v > 20000) {
        // "#0.00" of (v - 65536) / 100: always a minus sign and two decimals.
        const int magnitude = 65536 - int(v);
        return QStringLiteral("-%1.%2").arg(magnitude / 100).arg(magnitude % 100, 2, 10, QChar(u'0'));
    }
    // The general number format: no trailing zeros, no point for a whole number.
    const int whole = v / 100;
    const int cents = v % 100;
    if (cents == 0)
        return QString::number(whole);
    if (cents % 10 == 0)
        return QStringLiteral("%1.%2").arg(whole).arg(cents / 10);
    return QStringLiteral("%1.%2").arg(whole).arg(cents, 2, 10, QChar(u'0'));
}
