#include "app/message_box_prompter.h"

#include "app/window_dressing.h"

#include <QMessageBox>

void MessageBoxPrompter::message(const QString &text, const QString &title, Icon icon)
{
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title.isEmpty() ? applicationTitle() : title, text, QMessageBox::Ok, m_parent);
    // A text that carries a file path may hold anything, "<b>" included: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
