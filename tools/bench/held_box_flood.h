#pragma once

#include <QString>

// What a stream of bytes during an open message box costs the window once the box closes.
struct HeldBoxFigures
{
    qint64 streamed = 0;          // bytes the line delivered while the box was open
    double streamS = 0;           // how long the box was open for them
    double firstAnswerS = 0;      // box closed -> the window's next event handled
    double peakGrowthMiB = 0;     // VmHWM after the answer less VmRSS before the box
    qsizetype shownCharacters = 0; // txtState's text after the replay
    int eventsCounted = 0;        // EventCount after the replay
};

// Opens the window on a pseudo-terminal, opens a refusal box (station "abc", then 单次) and,
// while it is open, streams bytes from the far end at full speed; then closes the box.
// False with a reason in *error when the window cannot be brought that far.
bool runHeldBoxFlood(qint64 bytes, HeldBoxFigures *figures, QString *error);
