/*
 * Paints the status lamps and the sun icon with QPainter into premultiplied ARGB images. The three
 * lamps share one routine and differ only in colours, while the sun is drawn in its own units and
 * scaled to the size asked for.
 */
#include "app/lamp_pictures.h"

#include <QPainter>
#include <QPixmap>
#include <QtMath>

namespace {

// The ellipses in lamp() are laid out for this size: 1 + 14 + 1 = 16.
constexpr int kLampSize = 16;

QImage lamp(const QColor &ground, const QColor &disc, const QColor &rim, const QColor &highlight)
{
    QImage image(kLampSize, kLampSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The rim is a ring one and a half pixels wide: a disc of the rim colour under the lamp's.
    painter.setBrush(rim.isValid() ? rim : disc);
    painter.drawEllipse(QRectF(1.0, 1.0, 14.0, 14.0));
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(2.5, 2.5, 11.0, 11.0));
    painter.setBrush(highlight);
    painter.drawEllipse(QRectF(4.0, 3.5, 3.5, 3.0));
    return image;
}

} // namespace

QImage redLampPicture()
{
    // The invalid QColor() stands for no rim: both discs come out red and merge into one 14 pixels
    // wide.
    return lamp(Qt::transparent, kRedLamp, QColor(), Qt::white);
}

QImage yellowLampPicture()
{
    return lamp(kLampGround, kYellowLamp, QColor(120, 104, 0), QColor(255, 252, 200));
}

QImage greenLampPicture()
{
    return lamp(kLampGround, kGreenLamp, kGreenLampRim, Qt::white);
}

QImage sunPicture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size / 2.0, size / 2.0);
    // From here the origin is the centre and the picture spans -16 to 16. Rays end at 14.5 plus a
    // 1.25 round cap, 15.75 in all, so they stay inside at each size.
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(QPen(QColor(240, 150, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int ray = 0; ray < 8; ++ray) {
        const qreal angle = qDegreesToRadians(45.0 * ray);
        painter.drawLine(QPointF(10.5 * qCos(angle), 10.5 * qSin(angle)),
                         QPointF(14.5 * qCos(angle), 14.5 * qSin(angle)));
    }
    painter.setPen(QPen(QColor(220, 120, 0), 1.5));
    painter.setBrush(QColor(255, 210, 0));
    painter.drawEllipse(QPointF(0, 0), 7.5, 7.5);
    return image;
}

QIcon windowIconPicture()
{
    QIcon icon;
    // QPixmap needs a QGuiApplication, so this cannot run before one exists.
    for (const int size : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(sunPicture(size)));
    return icon;
}
