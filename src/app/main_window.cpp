#include "app/main_window.h"

#include "app/opaque_ground.h"
#include "app/operator_picks.h"
#include "app/window_dressing.h"
#include "request_cycle/handler_gate.h"
#include "request_cycle/receive_handler.h"
#include "request_cycle/status_lamps.h"
#include "modbus/number_text.h"
#include "operations/device_address.h"
#include "operations/measurement_query.h"
#include "operations/parameter_rows.h"
#include "operations/polling_loop.h"
#include "operations/port_selection.h"
#include "serial/comm_control.h"
#include "serial/port_naming.h"
#include "storage/settings_file.h"
#include "trend/trend_view.h"

#include "ui_mainwindow.h"

namespace {

// A row of like controls: element i is the form's <name>_<i>, for as many as the row holds.
template <typename Widget, std::size_t N>
void gatherRow(const QWidget &form, const char *name, std::array<Widget *, N> &row)
{
    for (std::size_t i = 0; i < N; ++i) {
        row[i] = form.findChild<Widget *>(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        Q_ASSERT(row[i]);
    }
}

} // namespace

MainWindow::MainWindow(CommControl &comm, Prompter &prompter, const QString &programDir, QWidget *parent)
    : QWidget(parent, windowButtons()), m_ui(std::make_unique<Ui::frmMain>()), m_comm(comm), m_prompter(prompter),
      m_programDir(programDir)
{
    m_ui->setupUi(this);
    dressWindow(*this, *m_ui);
    keepPicksToTheOperator(m_ui->Combo1);
    keepPicksToTheOperator(m_ui->Combo2);
    gatherControls();
    // Each port entry's tooltip names the device it stands for on this machine.
    for (int i = 0; i < m_ui->Combo1->count(); ++i)
        m_ui->Combo1->setItemData(i, portDescription(std::int16_t(i + 1), m_programDir), Qt::ToolTipRole);

    // The loop timer idles until the loop start gives it an interval.
    m_timer2.setInterval(0);
    m_timer2.stop();

    m_lamps = std::make_unique<StatusLamps>(m_ui->imgNotConnected, m_ui->ImgYellow, m_ui->imgConnected);
    m_receiver = std::make_unique<ReceiveHandler>(m_comm, m_state, m_ui->txtState, m_ui->lblErrCounter, *m_lamps);
    m_gate = std::make_unique<HandlerGate>(m_comm, [this](int kind) { m_receiver->onComm(kind); });
    m_portSelection = std::make_unique<PortSelection>(m_comm, m_state, m_prompter, m_ui->Combo1, m_ui->Combo2,
                                                      settingsFilePath(m_programDir));

    const OperationContext context{m_comm, m_state, m_prompter, *m_lamps, m_controls};
    m_query = std::make_unique<MeasurementQuery>(context);
    m_loop = std::make_unique<PollingLoop>(context, m_timer2, *m_query);
    m_parameters = std::make_unique<ParameterRows>(context);
    m_address = std::make_unique<DeviceAddress>(context);
    TrendView *trend = attachTrend(m_ui->PictureShow, *m_query, m_prompter,
                                   [this](const std::function<void()> &h) { m_gate->run(h); });
    // The statistics and the scale stand on the observation window's grey: drawn by the view
    // itself, a repaint of the trend leaves the window's frame behind it alone.
    paintOwnGround(trend);

    m_receiver->setDecoder(MeasurementReply, [this](const ReplyBytes &b) { m_query->DecodeMeasurementReply(b); });
    m_receiver->setDecoder(ParameterReadReply, [this](const ReplyBytes &b) { m_parameters->DecodeParameterReply(b); });
    m_receiver->setDecoder(AddressReply, [this](const ReplyBytes &b) { m_address->DecodeAddressReply(b); });

    m_gate->run([this] { startUp(); });
    connectHandlers();
}

MainWindow::~MainWindow() = default;

void MainWindow::gatherControls()
{
    Ui::frmMain &ui = *m_ui;
    m_controls.PictureShow = ui.PictureShow;
    m_controls.txtStationID = ui.txtStationID;
    m_controls.txtFunID = ui.txtFunID;
    m_controls.txtStartID = ui.txtStartID;
    m_controls.txtDataLength = ui.txtDataLength;
    gatherRow(*this, "txtValue", m_controls.txtValue);
    m_controls.lblErrCounter = ui.lblErrCounter;
    m_controls.lblCounter = ui.lblCounter;
    gatherRow(*this, "txtsetValue", m_controls.txtsetValue);
    gatherRow(*this, "txtSetID", m_controls.txtSetID);
    m_controls.txtTimerSet = ui.txtTimerSet;
    m_controls.txtCommand = ui.txtCommand;
    m_controls.txtState = ui.txtState;

    gatherRow(*this, "cmdREAD", m_cmdREAD);
    gatherRow(*this, "cmdSet", m_cmdSet);
}

void MainWindow::connectHandlers()
{
    Ui::frmMain &ui = *m_ui;
    // Every handler runs through the gate, so none runs inside another one's message box.
    const auto clicked = [this](QPushButton *button, auto handler) {
        connect(button, &QPushButton::clicked, this, [this, handler] { m_gate->run(handler); });
    };
    clicked(ui.cmdCom, [this] { m_portSelection->saveSettings(); });
    clicked(ui.comDoOnce, [this] { m_query->run(); });
    clicked(ui.cmdOneM, [this] { m_loop->start(); });
    clicked(ui.cmdStopOnce, [this] { m_loop->stop(); });
    clicked(ui.Command1, [this] { m_loop->activeUpload(); });
    clicked(ui.cmdReadAdd, [this] { m_address->read(); });
    clicked(ui.cmdChangeID, [this] { m_address->change(); });
    for (int row = 0; row < ParameterRowCount; ++row) {
        clicked(m_cmdREAD[row], [this, row] { m_parameters->read(row); });
        clicked(m_cmdSet[row], [this, row] { m_parameters->write(row); });
    }

    // activated is the operator's choice only; start-up runs the handler itself.
    connect(ui.Combo1, &QComboBox::activated, this, [this] { m_gate->run([this] { m_portSelection->portSelected(); }); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { m_gate->run([this] { m_loop->tick(); }); });
    connect(&m_comm, &CommControl::OnComm, this, [this] { m_gate->comm(m_comm.CommEvent()); });
}

void MainWindow::startUp()
{
    Ui::frmMain &ui = *m_ui;
    ui.PictureShow->setVisible(true);

    // A missing or unusable file starts as if no port were stored: port 0 has no entry.
    const std::optional<StoredSettings> stored = readSettingsFile(settingsFilePath(m_programDir));
    m_state.CommNum = stored ? stored->CommNum : 0;
    m_state.CommRate = stored ? stored->CommRate : 0;

    ui.txtStationID->setText(QStringLiteral("1"));

    // Everything is set while the port is still closed.
    m_comm.setCommPort(m_state.CommNum);
    m_comm.setInputMode(1);
    m_comm.setInputLen(0);
    m_comm.setInBufferCount(0);
    m_comm.setOutBufferCount(0);
    m_comm.setSThreshold(0);
    m_comm.setRThreshold(1);

    if (m_state.CommRate == 0)
        m_state.CommRate = DefaultCommRate;
    m_comm.setSettings(QString::number(m_state.CommRate) + QStringLiteral(",N,8,1"));

    for (int i = 0; i < ui.Combo2->count(); ++i) {
        const std::optional<double> rate = readNumber(ui.Combo2->itemText(i).toStdString());
        if (rate && *rate == m_state.CommRate)
            ui.Combo2->setCurrentIndex(i);
    }

    // Selecting the stored port's entry is a click on the list: the port-selection handler
    // runs to its end right here, and opens the port.
    const QString portText = comName(m_state.CommNum);
    for (int i = 0; i < ui.Combo1->count(); ++i) {
        if (ui.Combo1->itemText(i) == portText) {
            ui.Combo1->setCurrentIndex(i);
            m_portSelection->portSelected();
            break;
        }
    }

    // After the selection: it armed 1 byte, start-up waits for 11-byte frames.
    m_state.ReplyLen = 11;
    m_comm.setRThreshold(11);
}
