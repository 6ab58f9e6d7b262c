#include "app/opaque_ground.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

class GroundPainter : public QObject
{
public:
    explicit GroundPainter(QWidget *label) : QObject(label) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *label = static_cast<QWidget *>(watched);
            // The group's grey comes from its style sheet, which sets the group's palette to
            // it; the label's own palette keeps the application's.
            const QWidget *group = label->parentWidget();
            QPainter painter(label);
            painter.fillRect(label->rect(), group->palette().brush(group->backgroundRole()));
        }
        return false;
    }
};

} // namespace

void paintOwnGround(QWidget *label)
{
    label->installEventFilter(new GroundPainter(label));
    label->setAttribute(Qt::WA_OpaquePaintEvent);
}
