#include "operations/value_colour.h"

#include <QLineEdit>

void setTextColour(QLineEdit *box, const QColor &colour)
{
    // Compared with the box's own palette, in every group that setColor writes: a box already
    // in this colour is left as it is.
    const QPalette &current = box->palette();
    if (current.color(QPalette::Active, QPalette::Text) == colour
        && current.color(QPalette::Inactive, QPalette::Text) == colour
        && current.color(QPalette::Disabled, QPalette::Text) == colour)
        return;
    QPalette palette = current;
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
}

QColor textColour(const QLineEdit *box)
{
    return box->palette().color(QPalette::Text);
}
