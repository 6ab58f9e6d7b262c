#include "exchange/received_box.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void showReceived(QPlainTextEdit *txtState, const QString &text)
{
    QTextDocument *document = txtState->document();
    // The box is read-only: there is nothing for the operator to undo, and a history that grows
    // with every reply would be memory without bound.
    if (document->isUndoRedoEnabled())
        document->setUndoRedoEnabled(false);

    // Frame text has no line breaks: the document is one block, its text the box's text.
    if (document->blockCount() != 1 || document->firstBlock().text() != text) {
        QTextCursor cursor(document);
        // Inside an edit block the cursor does not lay the line out to learn its own x; the
        // box lays it out once, for painting.
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        if (text.isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(text);
        cursor.endEditBlock();
    }
    QScrollBar *scroll = txtState->verticalScrollBar();
    if (scroll->value() != scroll->minimum())
        scroll->setValue(scroll->minimum());
}

void clearReceived(QPlainTextEdit *txtState)
{
    showReceived(txtState, QString());
}
