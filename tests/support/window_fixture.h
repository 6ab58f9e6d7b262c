#pragma once

// The real window, offscreen, on the fake serial control, with recorded message boxes and a
// temporary program directory holding comm.set. Tests using it link the app library.

#include "app/main_window.h"
#include "request_cycle/status_lamps.h"
#include "recording_prompter.h"
#include "serial/fake_comm_control.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

class WindowFixture
{
public:
    // commSet: the bytes of comm.set, or a null QByteArray for no file at all. prepare runs
    // on the control before the window loads (to make ports missing, say).
    explicit WindowFixture(const QByteArray &commSet = QByteArrayLiteral("4,9600\r\n"),
                           const std::function<void(FakeCommControl &)> &prepare = {})
    {
        if (prepare)
            prepare(comm);
        if (!commSet.isNull()) {
            QFile file(dir.filePath(QStringLiteral("comm.set")));
            if (file.open(QIODevice::WriteOnly))
                file.write(commSet);
        }
        window = std::make_unique<MainWindow>(comm, prompter, dir.path());
    }

    Ui::frmMain &ui() { return window->ui(); }
    WindowState &state() { return window->state(); }
    StatusLamps::Lamp topLamp() { return window->lamps().top(); }

    // click() also reaches the buttons of the hidden rows, as the handlers must.
    void click(QAbstractButton *button) { button->click(); }
    // Bytes from the sensor, given as hex ("01 03 02 01 F4 B8 53").
    void reply(const char *hex) { comm.deliver(QByteArray::fromHex(hex)); }
    // The last frame sent, as spaced upper-case hex ("01 03 00 00 00 01 84 0A"), or "" if none.
    QByteArray lastSent() const { return comm.sent.isEmpty() ? QByteArray() : comm.sent.last().toHex(' ').toUpper(); }

    QString settingsPath() const { return dir.filePath(QStringLiteral("comm.set")); }

    QTemporaryDir dir;
    FakeCommControl comm;
    RecordingPrompter prompter;
    std::unique_ptr<MainWindow> window;
};
