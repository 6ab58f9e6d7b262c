#pragma once

#include <QEvent>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QScreen>
#include <QWidget>

// The rectangle of every paint event that reaches a widget, in order.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }
};

// What the window's backing store holds at rect of widget: the pixels last painted, where a
// grab() of the widget would paint it anew.
inline QImage shownPixels(QWidget *widget, const QRect &rect)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, rect.topLeft());
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
