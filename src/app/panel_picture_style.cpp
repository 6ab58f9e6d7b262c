#include "app/panel_picture_style.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>

#include <array>

namespace {

// Everything the panel's pixels can depend on. The text colour is left out: the panel draws
// no text, and the text colour is what changes with every exchange.
struct PanelLook
{
    QSize size;
    qreal dpr = 0;
    QImage::Format format = QImage::Format_Invalid;
    int state = 0;
    int direction = 0;
    int lineWidth = 0;
    int features = 0;
    int colourGroup = 0;
    std::array<QRgb, QPalette::NColorRoles> colours{};
    QRgb ground = 0;

    bool operator==(const PanelLook &) const = default;
};

class PanelPictureStyle : public QProxyStyle
{
public:
    // A style of the application's own kind: the box keeps the look of its neighbours.
    PanelPictureStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (element != PE_PanelLineEdit || !frame || !widget || !widget->parentWidget()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QWidget *parent = widget->parentWidget();
        const QBrush ground = parent->palette().brush(parent->backgroundRole());
        if (ground.style() != Qt::SolidPattern || frame->palette.base().style() != Qt::SolidPattern) {
            // No picture of a textured ground or panel; the box still covers all its pixels.
            painter->fillRect(frame->rect, ground);
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const PanelLook look = lookOf(*frame, *painter, ground.color());
        if (!(look == m_look) || m_picture.isNull()) {
            m_picture = QImage(look.size, look.format);
            m_picture.setDevicePixelRatio(look.dpr);
            m_picture.fill(ground.color());
            QStyleOptionFrame at(*frame);
            at.rect = QRect(QPoint(0, 0), frame->rect.size());
            QPainter picturePainter(&m_picture);
            QProxyStyle::drawPrimitive(element, &at, &picturePainter, widget);
            m_look = look;
        }
        painter->drawImage(frame->rect.topLeft(), m_picture);
    }

protected:
    // The style sheet's polish, which the box runs after its filters have seen the event,
    // clears the box's opaque mark. It is set again once that is done, as the picture still
    // covers the whole box; a repaint before then only repaints the frame behind as well.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
            auto *box = static_cast<QWidget *>(watched);
            QMetaObject::invokeMethod(box, [box] { box->setAttribute(Qt::WA_OpaquePaintEvent); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static PanelLook lookOf(const QStyleOptionFrame &frame, QPainter &painter, const QColor &ground)
    {
        PanelLook look;
        look.dpr = painter.device()->devicePixelRatio();
        look.size = frame.rect.size() * look.dpr;
        // The picture is made in the format of the surface it is copied onto, so that drawing
        // it there gives the very pixels that drawing the panel there gives.
        const QPaintDevice *surface = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
        look.format = surface && surface->devType() == QInternal::Image ? static_cast<const QImage *>(surface)->format()
                                                                        : QImage::Format_ARGB32_Premultiplied;
        look.state = int(frame.state);
        look.direction = int(frame.direction);
        look.lineWidth = frame.lineWidth;
        look.features = int(frame.features);
        look.colourGroup = int(frame.palette.currentColorGroup());
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role != QPalette::Text)
                look.colours[std::size_t(role)] = frame.palette.color(QPalette::ColorRole(role)).rgba();
        }
        look.ground = ground.rgba();
        return look;
    }

    mutable PanelLook m_look;
    mutable QImage m_picture;
};

} // namespace

void usePanelPicture(QLineEdit *box)
{
    auto *style = new PanelPictureStyle;
    style->setParent(box);
    box->setStyle(style);
    box->installEventFilter(style);
    box->setAttribute(Qt::WA_OpaquePaintEvent);
}
