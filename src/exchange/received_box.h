#pragma once

#include <QString>

class QPlainTextEdit;

// txtState changes with every exchange: emptied when a request goes out, filled when the reply
// is read. setPlainText and clear rebuild the document and its layout and scroll the cursor
// into view each time; this replaces the one block's text in place and leaves the box as
// setPlainText would: that text, scrolled to the top.
void showReceived(QPlainTextEdit *txtState, const QString &text);
void clearReceived(QPlainTextEdit *txtState);
