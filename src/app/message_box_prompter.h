/*
 * Shows messages as modal boxes over m_parent, which main sets only after building the window,
 * itself constructed with the prompter.
 */
#pragma once

#include "operations/prompter.h"

class QWidget;

// The program's message boxes: modal, OK only.
class MessageBoxPrompter : public Prompter
{
public:
    explicit MessageBoxPrompter(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void message(const QString &text, const QString &title, Icon icon) override;

private:
    QWidget *m_parent;
};
