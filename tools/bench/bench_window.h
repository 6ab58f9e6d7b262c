#pragma once

#include "app/main_window.h"
#include "operations/prompter.h"
#include "serial/qt_comm_control.h"

#include <QStringList>

#include <functional>
#include <memory>

// The bench's window shows no message box: it keeps their texts, which end a run as its
// error. whileOpen, when set, runs for as long as a box would be open, as an operator's box
// holds its nested event loop.
class BoxRecorder : public Prompter
{
public:
    void message(const QString &text, const QString &, Icon) override
    {
        m_texts.append(text);
        if (whileOpen)
            whileOpen();
    }
    QString texts() const { return m_texts.join(QStringLiteral(" | ")); }

    std::function<void()> whileOpen;

private:
    QStringList m_texts;
};

// The program's window with its own serial control, started in a directory as the program
// starts beside itself.
struct BenchWindow
{
    explicit BenchWindow(const QString &dir) : comm(dir), window(comm, boxes, dir) {}

    QtCommControl comm;
    BoxRecorder boxes;
    MainWindow window;
};

// comm.set in dir, as the program reads it at start-up: COM4, where the sensor's link is, at
// 9600 baud. False with the reason when it cannot be written.
bool writeCommSet(const QString &dir, QString *error);

// writeCommSet, then the window started in dir; null, with the reason, when the file cannot be
// written or start-up did not open COM4.
std::unique_ptr<BenchWindow> startBenchWindow(const QString &dir, QString *error);
