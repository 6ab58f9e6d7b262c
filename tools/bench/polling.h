#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

// Ticks of the polling let pass before a stretch is measured.
inline constexpr int WarmUpTicks = 20;

// A stretch of polling: the ticks and replies in it, and the CPU this process spent.
struct Stretch
{
    int ticks = 0;
    int replies = 0;
    double cpuSeconds = 0;
    double msPerTick() const { return ticks > 0 ? cpuSeconds * 1000 / ticks : 0; }
};

// Runs the event loop for ms milliseconds.
void runEventsFor(int ms);

// Shows the widget and lets its first paints settle before anything is measured.
void showSettled(QWidget &widget);

// The event loop for `seconds`, after the warm-up ticks of the polling already started on
// `timer`; replies() counts the replies so far. Its own function, so that a profiler can
// collect this stretch alone (--toggle-collect='*measured*').
Stretch measuredPolling(const QTimer &timer, const std::function<int()> &replies, int seconds);

// One round of the window polling at 50 ms for `seconds`, a fresh window started in dir. A
// message box ends the round with its text in *error.
Stretch windowRound(const QString &dir, int seconds, QString *error);
