#pragma once

class QComboBox;

// The port and rate lists are editable. Left to itself, Qt 6.4's editable list selects the
// entry that matches its text whenever the focus leaves it (its line edit's editingFinished,
// case-insensitively), also when the window loses the activation; and a mouse wheel over it
// first takes the focus (WheelFocus) and then steps the selection. Each would choose a port or
// rate the operator never chose, and on Combo1 close the port and open another.
//
// After this, an entry is selected only by the operator's pick while the list has the focus:
// a click on an entry of the open list, the arrow keys or the wheel, or Enter on text that
// equals an entry exactly (case-sensitively, as start-up compares). Focus leaving the list
// selects nothing and emits nothing. Selections made by the program are not affected.
void keepPicksToTheOperator(QComboBox *list);
