#pragma once

#include <QColor>

class QLineEdit;

// Measurement value boxes turn red while their register is awaited, black once decoded.
inline const QColor kAwaitedColour(255, 0, 0);
inline const QColor kDecodedColour(0, 0, 0);

void setTextColour(QLineEdit *box, const QColor &colour);
QColor textColour(const QLineEdit *box);
