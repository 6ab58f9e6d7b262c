/*
 * The window owns the handlers for queries, polling, parameters, address and port, together with
 * the state and controls they work on. Its constructor builds them, runs startUp, and connects the
 * signals last.
 */
#pragma once

#include "operations/controls.h"
#include "operations/window_state.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class CommControl;
class DeviceAddress;
class HandlerGate;
class MeasurementQuery;
class ParameterRows;
class PollingLoop;
class PortSelection;
class Prompter;
class QPushButton;
class ReceiveHandler;
class StatusLamps;

namespace Ui {
class frmMain;
}

// frmMain: the one window. Construction is the window's load: it runs start-up.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    // programDir: where comm.set and the COMn links live (programDataDir()).
    MainWindow(CommControl &comm, Prompter &prompter, const QString &programDir, QWidget *parent = nullptr);
    // Defined in the .cpp, where the types declared ahead here are complete, as unique_ptr needs
    // to delete them.
    ~MainWindow() override;

    WindowState &state() { return m_state; }
    const Controls &controls() const { return m_controls; }
    StatusLamps &lamps() { return *m_lamps; }
    QTimer &Timer2() { return m_timer2; }
    Ui::frmMain &ui() { return *m_ui; }

private:
    void gatherControls();
    void connectHandlers();
    void startUp();

    std::unique_ptr<Ui::frmMain> m_ui;
    // Neither comm nor the prompter is owned; both must outlive the window.
    CommControl &m_comm;
    Prompter &m_prompter;
    QString m_programDir;
    // State, controls and timer stay declared above the handlers built with them: members are
    // destroyed in reverse order, so the handlers go first.
    WindowState m_state;
    Controls m_controls;
    QTimer m_timer2;
    std::unique_ptr<StatusLamps> m_lamps;
    std::unique_ptr<HandlerGate> m_gate;
    std::unique_ptr<ReceiveHandler> m_receiver;
    std::unique_ptr<PortSelection> m_portSelection;
    std::unique_ptr<MeasurementQuery> m_query;
    std::unique_ptr<PollingLoop> m_loop;
    std::unique_ptr<ParameterRows> m_parameters;
    std::unique_ptr<DeviceAddress> m_address;
    // Indexed by parameter row; null until gatherControls fills them.
    std::array<QPushButton *, ParameterRowCount> m_cmdREAD{};
    std::array<QPushButton *, ParameterRowCount> m_cmdSet{};
};
