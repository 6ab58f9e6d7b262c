/*
 * Shows one of three stacked lamps by raising its widget.
 */
#include "request_cycle/status_lamps.h"

#include <QWidget>

StatusLamps::StatusLamps(QWidget *imgNotConnected, QWidget *ImgYellow, QWidget *imgConnected)
    : m_lamps{imgNotConnected, ImgYellow, imgConnected}
{
    // Raised in Lamp order, so green ends on top, matching m_top's initial value.
    for (QWidget *lamp : m_lamps)
        lamp->raise();
}

void StatusLamps::raise(Lamp lamp)
{
    m_lamps[lamp]->raise();
    m_top = lamp;
}
