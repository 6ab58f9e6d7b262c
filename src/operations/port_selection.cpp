#include "operations/port_selection.h"

#include "operations/messages.h"
#include "operations/prompter.h"
#include "serial/comm_control.h"
#include "serial/port_state.h"
#include "storage/settings_file.h"

#include <QComboBox>
#include <QDir>

#include <utility>

void OpenOnComm(CommControl &comm)
{
    comm.setRThreshold(1);
    comm.setInputMode(1);
}

int selectedEntry(const QComboBox *combo)
{
    const int index = combo->currentIndex();
    if (index < 0)
        return -1;
    if (combo->isEditable() && combo->currentText() != combo->itemText(index))
        return -1;
    return index;
}

PortSelection::PortSelection(CommControl &comm, PortState &state, Prompter &prompter,
                             QComboBox *Combo1, QComboBox *Combo2, QString settingsPath)
    : m_comm(comm)
    , m_state(state)
    , m_prompter(prompter)
    , m_combo1(Combo1)
    , m_combo2(Combo2)
    , m_settingsPath(std::move(settingsPath))
{
}

bool PortSelection::takeChosenPort()
{
    if (m_comm.PortOpen())
        m_comm.setPortOpen(false);

    const int entry = selectedEntry(m_combo1);
    if (entry < 0) {
        m_prompter.message(tr("请选择端口"));
        return false;
    }
    // Entry i is "COM<i+1>". Refused while a stuck port still reads as open: CommNum then
    // reads back the port the control keeps.
    m_comm.setCommPort(std::int16_t(entry + 1));
    m_state.CommNum = m_comm.CommPort();
    return true;
}

void PortSelection::applyRate()
{
    // A rate the control refuses (0, say) leaves the line at its previous rate.
    m_comm.setSettings(QString::number(m_state.CommRate) + QStringLiteral(",N,8,1"));
}

void PortSelection::portSelected()
{
    if (!takeChosenPort())
        return;
    // The rate list is not consulted here: only a save changes the rate.
    applyRate();
    if (m_comm.PortOpen())
        return;
    m_comm.setPortOpen(true);
    OpenOnComm(m_comm);
    // Set whether or not the port opened: the next query finds a closed port and says so.
    m_state.PortReady = true;
}

void PortSelection::saveSettings()
{
    if (!takeChosenPort())
        return;

    // With no rate entry selected the first entry's rate is stored, whatever the box shows.
    const int rateEntry = selectedEntry(m_combo2);
    bool isNumber = false;
    const std::int16_t rate = m_combo2->itemText(rateEntry < 0 ? 0 : rateEntry).trimmed().toShort(&isNumber);
    if (isNumber)
        m_state.CommRate = rate;
    applyRate();

    if (m_comm.PortOpen()) {
        m_prompter.message(tr("所选的串行端口已被其他设备所使用!"), tr("系统信息"),
                           Prompter::Icon::Warning);
        return;
    }
    m_comm.setPortOpen(true);
    OpenOnComm(m_comm);
    m_state.PortReady = true;

    // The choice is stored even when the port did not open: it may be busy only for now.
    const bool saved = writeSettingsFile(m_settingsPath, m_state.CommNum, m_state.CommRate);
    const bool opened = m_comm.PortOpen();
    if (!saved) {
        // No path: the environment gave no settings directory (HOME unset, say).
        m_prompter.message(m_settingsPath.isEmpty()
                               ? tr("串口设置保存失败：没有设置目录（HOME 未设置或不是绝对路径）")
                               : tr("串口设置保存失败：无法写入文件 %1").arg(QDir::toNativeSeparators(m_settingsPath)),
                           tr("系统信息"), Prompter::Icon::Warning);
    }
    if (!opened)
        m_prompter.message(Messages::shown(Messages::PortNotOpen));
    if (saved && opened)
        m_prompter.message(tr("串口设置保存成功"), tr("系统提示"));
}
