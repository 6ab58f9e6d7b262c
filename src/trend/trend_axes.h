#pragma once

#include <QString>

#include <cstdint>

// Ticks of the time axis: every stepMs from firstMs on.
struct TimeTicks
{
    qint64 stepMs;
    qint64 firstMs;
};

// The finest step a reader takes in at a glance (1, 2, 5, 10, 15, 30 s; 1, 2, 5, 10, 15, 30 min;
// 1, 2, 3, 6, 12 h; a day) that puts at most maxTicks ticks between fromMs and toMs. Ticks fall
// on whole multiples of the step in local time: offsetMs is the local offset from UTC.
TimeTicks chooseTimeTicks(qint64 fromMs, qint64 toMs, int maxTicks, qint64 offsetMs = 0);
// "09:30:10" for steps below a minute, "09:30" from a minute on; with the local date in front
// ("12-31 09:30") when withDate is set.
QString timeTickLabel(qint64 atMs, qint64 stepMs, bool withDate = false);
// Whether local midnight falls within (fromMs, toMs]: then the time labels alone no longer
// say which day they belong to.
bool crossesMidnight(qint64 fromMs, qint64 toMs);
// The local midnight at or before atMs.
qint64 localMidnight(qint64 atMs);

// The value axis from low to high in steps of 1, 2 or 5 times a power of ten, at most
// maxTicks steps, holding min to max with a margin of a twentieth of their spread on each
// side. Readings are whole lux and never negative: the step is at least 1 and low at least 0.
struct ValueScale
{
    double low;
    double high;
    double step;
};

ValueScale chooseValueScale(std::uint16_t min, std::uint16_t max, int maxTicks);
// Ticks for a range the operator chose (low and high anywhere): the step of 1, 2 or 5 times a
// power of ten that puts at most maxTicks steps across it, the ticks on its multiples inside.
ValueScale valueTicks(double low, double high, int maxTicks);
