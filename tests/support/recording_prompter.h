#pragma once

#include "operations/prompter.h"

#include <QList>

#include <functional>

// Records every message box instead of showing it. onShow runs while the "box is open",
// so a test can make timer ticks and serial events fall inside it.
class RecordingPrompter : public Prompter
{
public:
    struct Box
    {
        QString text;
        QString title;
        Icon icon;
    };

    void message(const QString &text, const QString &title, Icon icon) override
    {
        boxes.append({text, title, icon});
        if (onShow)
            onShow();
    }

    QStringList texts() const
    {
        QStringList all;
        for (const Box &box : boxes)
            all.append(box.text);
        return all;
    }

    QList<Box> boxes;
    std::function<void()> onShow;
};
