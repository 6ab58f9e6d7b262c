#pragma once

#include <QByteArray>

// Bytes written as the window shows them, "01 03 02 01 F4 B8 53": fromHex passes over the
// blanks.
inline QByteArray hexBytes(const char *text)
{
    return QByteArray::fromHex(text);
}
