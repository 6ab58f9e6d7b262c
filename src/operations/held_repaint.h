#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>

class QLineEdit;

// A value box turns red when its register is asked for and black when it is decoded. A reply
// normally comes within kHeldRepaintMs (a sensor's turnaround of up to 50 ms, plus both frames
// on the line at 9600 baud): a red painted at once would only flicker, and would paint the lux
// box twice per exchange, each paint a quarter of a polling tick's work. So a box takes the red
// at once, as its state, but its repaint is held until the reply decodes it or kHeldRepaintMs
// pass without one, whichever comes first; then it paints once, in the colour it has then. A
// box still red from an earlier query that went unanswered is not held again: nothing in it
// changes.
class HeldRepaint
{
public:
    static constexpr int kHeldRepaintMs = 100;

    HeldRepaint();

    // Holds box's repaints, unless they are held already; the deadline is the first hold's.
    void hold(QLineEdit *box);
    // Lets box repaint now, if it is held.
    void release(QLineEdit *box);

private:
    void releaseAll();

    QList<QPointer<QLineEdit>> m_held;
    QTimer m_deadline;
};
