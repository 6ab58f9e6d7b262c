#pragma once

#include <QByteArray>
#include <QList>

class QImage;

// A Windows icon file (.ico) holding each picture as a PNG entry, in the order given. Windows (Vista
// on) and Qt's own ico reader take PNG entries at every size; a picture wider or taller than
// 256 pixels cannot be an entry, and gives an empty result.
QByteArray icoFile(const QList<QImage> &pictures);
