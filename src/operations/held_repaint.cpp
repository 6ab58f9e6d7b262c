/*
 * Keeps boxes from repainting until their release or the shared deadline; m_held lists the boxes
 * whose updates are off.
 */
#include "operations/held_repaint.h"

#include <QLineEdit>

#include <utility>

HeldRepaint::HeldRepaint()
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(kHeldRepaintMs);
    QObject::connect(&m_deadline, &QTimer::timeout, &m_deadline, [this] { releaseAll(); });
}

void HeldRepaint::hold(QLineEdit *box)
{
    if (m_held.contains(box))
        return;
    box->setUpdatesEnabled(false);
    m_held.append(box);
    // A running timer is not restarted, so a later hold cannot prolong an earlier one.
    if (!m_deadline.isActive())
        m_deadline.start();
}

void HeldRepaint::release(QLineEdit *box)
{
    if (!m_held.removeOne(box))
        return;
    // Re-enabling repaints the whole box once, with whatever it was given while held.
    box->setUpdatesEnabled(true);
    if (m_held.isEmpty())
        m_deadline.stop();
}

void HeldRepaint::releaseAll()
{
    // The list is emptied before updates are turned on again; a box destroyed meanwhile reads as
    // null and is skipped.
    for (const QPointer<QLineEdit> &box : std::exchange(m_held, {}))
        if (box)
            box->setUpdatesEnabled(true);
}
