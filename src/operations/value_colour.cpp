#include "operations/value_colour.h"

#include <QLineEdit>

void setTextColour(QLineEdit *box, const QColor &colour)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
}

QColor textColour(const QLineEdit *box)
{
    return box->palette().color(QPalette::Text);
}
