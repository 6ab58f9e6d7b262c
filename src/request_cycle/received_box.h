#pragma once

#include <QString>

class QPlainTextEdit;

// txtState changes with every exchange: emptied when a request goes out, filled when the reply
// is read, scrolled to the top each time.
void showReceived(QPlainTextEdit *txtState, const QString &text);
void clearReceived(QPlainTextEdit *txtState);
