#pragma once

#include <QByteArray>

// Every byte value once, 00 to FF in order: a pattern in which a dropped, doubled or reordered
// byte shows.
inline QByteArray allByteValues()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    return all;
}
