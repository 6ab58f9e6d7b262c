#pragma once

// The real window, offscreen, on the real serial control, in a temporary program directory
// that holds comm.set and the COMn link of whatever plays the sensor. Every receive event is
// recorded after the window has handled it, so a test sees what each reply left on screen.

#include "app/main_window.h"
#include "request_cycle/status_lamps.h"
#include "operations/value_colour.h"
#include "serial/qt_comm_control.h"
#include "support/recording_prompter.h"
#include "ui_mainwindow.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

struct HandledEvent
{
    int kind;           // CommEvent
    QString received;   // txtState after the handler
    QString value0;     // txtValue(0) after the handler
    bool value0Decoded; // txtValue(0) painted black
};

class SerialWindow
{
public:
    explicit SerialWindow(const QString &programDir) : m_programDir(programDir) {}

    ~SerialWindow()
    {
        // The window holds the control and the prompter by reference.
        window.reset();
        comm.reset();
    }

    bool writeCommSet(const QByteArray &line)
    {
        QFile file(m_programDir + QStringLiteral("/comm.set"));
        return file.open(QIODevice::WriteOnly) && file.write(line) == line.size();
    }

    // The window's load: start-up reads comm.set and opens the stored port.
    void load()
    {
        comm = std::make_unique<QtCommControl>(m_programDir);
        window = std::make_unique<MainWindow>(*comm, prompter, m_programDir);
        QObject::connect(comm.get(), &CommControl::OnComm, comm.get(), [this] {
            events.append({comm->CommEvent(), ui().txtState->toPlainText(), ui().txtValue_0->text(),
                           textColour(ui().txtValue_0) == kDecodedColour});
        });
    }

    Ui::frmMain &ui() { return window->ui(); }
    WindowState &state() { return window->state(); }
    StatusLamps::Lamp topLamp() { return window->lamps().top(); }

    qsizetype receiveEvents() const { return count([](const HandledEvent &e) { return e.kind == CommControl::comEvReceive; }); }
    qsizetype otherEvents() const { return count([](const HandledEvent &e) { return e.kind != CommControl::comEvReceive; }); }

    // Received text ("01 03 02 01 F4") as the receive box shows it (" 01 03 02 01 F4").
    static QString shown(const char *hex) { return QStringLiteral(" ") + QString::fromLatin1(hex); }

    RecordingPrompter prompter;
    std::unique_ptr<QtCommControl> comm;
    std::unique_ptr<MainWindow> window;
    QList<HandledEvent> events;

private:
    template <typename Pred>
    qsizetype count(Pred pred) const
    {
        return std::count_if(events.cbegin(), events.cend(), pred);
    }

    QString m_programDir;
};
