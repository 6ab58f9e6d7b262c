#pragma once

#include <QString>

// Every message box goes through here: a modal QMessageBox in the program, a recorder in tests.
class Prompter
{
public:
    enum class Icon { None, Warning };

    virtual ~Prompter() = default;
    // An empty title means the application's own title.
    virtual void message(const QString &text, const QString &title = {}, Icon icon = Icon::None) = 0;
};
