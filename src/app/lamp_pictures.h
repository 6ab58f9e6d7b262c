#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

// The 16 × 16 status lamp pictures, drawn rather than shipped as files.
inline const QColor kLampGround(212, 208, 200); // the square behind the yellow and green discs
inline const QColor kRedLamp(255, 0, 0);
inline const QColor kYellowLamp(250, 238, 2);
inline const QColor kGreenLamp(40, 250, 2);
inline const QColor kGreenLampRim(86, 162, 2);

QImage redLampPicture();    // on a transparent ground
QImage yellowLampPicture();
QImage greenLampPicture();

// The program's icon, a small sun for a light-level sensor, drawn at size × size pixels on a
// transparent ground. The window's icon and the installed icon files are both this picture.
QImage sunPicture(int size);
QIcon windowIconPicture();
