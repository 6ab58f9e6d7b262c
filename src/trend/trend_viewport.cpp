#include "trend/trend_viewport.h"

#include "trend/trend_ring.h"

#include <algorithm>
#include <cmath>

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

qint64 ceilDiv(qint64 a, qint64 b)
{
    return -floorDiv(-a, b);
}

// The smallest step of a ladder rising by 5 % that is at least ms. While the ring fills, the
// span it needs grows with every reading; a scale that changed as often would gather every
// column anew for every picture. On the ladder it changes once in 5 % of growth, and the plot
// is never more than a twentieth short of full.
qint64 ladderStep(qint64 ms)
{
    if (ms <= 1)
        return 1;
    int k = int(std::ceil(std::log(double(ms)) / std::log(1.05)));
    qint64 step = std::llround(std::pow(1.05, k));
    while (step < ms)
        step = std::llround(std::pow(1.05, ++k));
    return step;
}

qint64 spanMs(TrendSpan span)
{
    switch (span) {
    case TrendSpan::OneMinute: return 60'000;
    case TrendSpan::TenMinutes: return 600'000;
    case TrendSpan::All: break;
    }
    return 0;
}

} // namespace

TimeWindow TrendViewport::window(const TrendRing &ring, int columns) const
{
    if (!m_held)
        return following(ring, columns);
    TimeWindow held = *m_held;
    held.columns = std::max(columns, 1);
    return held;
}

TimeWindow TrendViewport::following(const TrendRing &ring, int columns) const
{
    columns = std::max(columns, 1);
    const qint64 newest = ring.isEmpty() ? 0 : ring.newest().atMs;
    const qint64 held = ring.isEmpty() ? 0 : newest - ring.at(0).atMs;
    // The oldest reading in column 0 at worst: columns - 1 steps reach back from the newest.
    qint64 step = ladderStep(ceilDiv(std::max(held, kShortestSpanMs), std::max(columns - 1, 1)));
    if (const qint64 span = spanMs(m_span); span > 0)
        step = std::min(step, std::max<qint64>(1, ceilDiv(span, columns)));
    // Anchored on whole steps since the epoch: the window moves by whole columns.
    return {(floorDiv(newest, step) + 1) * step - columns * step, step, columns};
}

TimeWindow TrendViewport::clamped(const TrendRing &ring, TimeWindow w) const
{
    if (ring.isEmpty())
        return w;
    // The window stays on the readings: its left end not before the oldest, its right end not
    // past the newest; wider than they reach, the newest stands at its right end.
    const qint64 span = qint64(w.columns) * w.msPerColumn;
    const qint64 lowest = ring.at(0).atMs;
    const qint64 highest = ring.newest().atMs + w.msPerColumn - span;
    const qint64 target = highest <= lowest ? highest : std::clamp(w.fromMs, lowest, highest);
    // By whole columns, so that the columns gathered so far stay in step.
    if (target > w.fromMs)
        w.fromMs += ceilDiv(target - w.fromMs, w.msPerColumn) * w.msPerColumn;
    else if (target < w.fromMs)
        w.fromMs -= ceilDiv(w.fromMs - target, w.msPerColumn) * w.msPerColumn;
    return w;
}

void TrendViewport::setSpan(TrendSpan span)
{
    m_span = span;
    m_held.reset();
}

void TrendViewport::zoom(const TrendRing &ring, int columns, int column, double factor)
{
    if (ring.isEmpty() || !(factor > 0) || factor == 1)
        return;
    const TimeWindow now = window(ring, columns);
    qint64 step = std::llround(double(now.msPerColumn) * factor);
    if (step == now.msPerColumn)
        step += factor < 1 ? -1 : 1;
    // Out no further than the whole ring, or ten minutes while it holds less.
    const qint64 widest = std::max<qint64>(1, ceilDiv(std::max(ring.newest().atMs - ring.at(0).atMs, spanMs(TrendSpan::TenMinutes)),
                                                      std::max(now.columns - 1, 1)));
    step = std::clamp<qint64>(step, 1, std::max(widest, now.msPerColumn));
    if (step == now.msPerColumn)
        return;
    column = std::clamp(column, 0, now.columns - 1);
    const qint64 at = now.fromMs + qint64(column) * now.msPerColumn + now.msPerColumn / 2;
    m_held = clamped(ring, {at - qint64(column) * step - step / 2, step, now.columns});
}

void TrendViewport::pan(const TrendRing &ring, const TimeWindow &start, int columns)
{
    TimeWindow moved = start;
    moved.fromMs -= qint64(columns) * start.msPerColumn;
    m_held = clamped(ring, moved);
}

void TrendViewport::zoomValues(const ValueRange &current, double value, double factor)
{
    if (!(factor > 0))
        return;
    double low = value - (value - current.low) * factor;
    double high = value + (current.high - value) * factor;
    if (high - low < kValueShortestSpan) {
        const double middle = (low + high) / 2;
        low = middle - kValueShortestSpan / 2;
        high = middle + kValueShortestSpan / 2;
    }
    high = std::min(high - low, kValueHighest) + low;
    // Readings are never negative: the range slides up rather than show room below 0.
    if (low < 0) {
        high -= low;
        low = 0;
    }
    m_valueLock = ValueRange{low, high};
}
