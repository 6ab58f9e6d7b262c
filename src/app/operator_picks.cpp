#include "app/operator_picks.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

class OperatorPicks : public QObject
{
public:
    explicit OperatorPicks(QComboBox *list) : QObject(list), m_list(list) {}

protected:
    // Installed on m_list alone.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Wheel:
            if (m_list->hasFocus())
                return false;
            // Passed on to the parent, as by any control that takes no wheel.
            event->ignore();
            return true;
        case QEvent::FocusOut:
            leave(event);
            return true;
        default:
            return false;
        }
    }

private:
    // The list's own focus-out handling runs in full (it forwards the event to its line edit,
    // which ends its cursor and selection), but with the line edit's signals held: its
    // editingFinished is what makes the list select the entry matching its text. Calling
    // event() directly does not pass through this filter again.
    void leave(QEvent *event)
    {
        const QSignalBlocker hold(m_list->lineEdit());
        static_cast<QObject *>(m_list)->event(event);
    }

    QComboBox *m_list;
};

} // namespace

void keepPicksToTheOperator(QComboBox *list)
{
    // Tab or a click gives the focus; the wheel alone never does.
    list->setFocusPolicy(Qt::StrongFocus);
    list->setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter *completer = list->completer())
        completer->setCaseSensitivity(Qt::CaseSensitive);
    list->installEventFilter(new OperatorPicks(list));
}
