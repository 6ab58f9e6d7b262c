#include "app/slanted_line.h"

#include <QPainter>

SlantedLine::SlantedLine(QWidget *parent) : QWidget(parent)
{
    // Only the stroke is drawn; the counters beside it stay visible through the rest.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SlantedLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1.0));
    painter.drawLine(QPointF(0.5, height() - 0.5), QPointF(width() - 0.5, 0.5));
}
