#pragma once

#include <QCoreApplication>
#include <QString>

class CommControl;
class Prompter;
class QComboBox;
struct PortState;

// Called right after every open: a receive event for every byte until a request arms its own
// threshold, and binary input.
void OpenOnComm(CommControl &comm);

// The index of the selected entry of a list, or -1 when none is selected. The lists are
// editable: an entry counts as selected only while the box shows that entry's own text, so an
// operator who typed something else over it has chosen no entry.
int selectedEntry(const QComboBox *combo);

// The handlers of the serial settings group: choosing a port in Combo1, and cmdCom's save.
// Like the other port handlers they skip a step the control refuses and go on with the next.
// The window calls portSelected() for the operator's choice (QComboBox::activated) and from
// start-up after selecting the stored entry; it must not be tied to currentIndexChanged, or
// start-up's selection would run it twice.
class PortSelection
{
    Q_DECLARE_TR_FUNCTIONS(PortSelection)

public:
    PortSelection(CommControl &comm, PortState &state, Prompter &prompter, QComboBox *Combo1,
                  QComboBox *Combo2, QString settingsPath);

    void portSelected();
    void saveSettings();

private:
    // The steps both handlers share: close, take the chosen port. False when no port entry is
    // selected (the operator has been told).
    bool takeChosenPort();
    void applyRate();

    CommControl &m_comm;
    PortState &m_state;
    Prompter &m_prompter;
    QComboBox *m_combo1;
    QComboBox *m_combo2;
    QString m_settingsPath;
};
