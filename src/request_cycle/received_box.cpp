#include "request_cycle/received_box.h"

#include <QPlainTextEdit>

void showReceived(QPlainTextEdit *txtState, const QString &text)
{
    // setPlainText also empties the undo history, which a box that changes with every reply
    // would otherwise grow without bound.
    txtState->setPlainText(text);
}

void clearReceived(QPlainTextEdit *txtState)
{
    txtState->clear();
}
