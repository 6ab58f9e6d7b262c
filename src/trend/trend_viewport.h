#pragma once

#include "trend/trend_columns.h"

#include <optional>

class TrendRing;

// The spans the menu offers: the last minute, the last ten minutes, everything in the ring.
enum class TrendSpan { OneMinute, TenMinutes, All };

// The range of the value axis the operator chose.
struct ValueRange
{
    double low;
    double high;
    bool operator==(const ValueRange &) const = default;
};

// What the plot shows. Following, the newest reading stands in the last column and the window
// moves on with each reading; a span shows at most that much, and less while the ring holds
// less (never under ten seconds), so that the first readings fill the plot. Zoomed or panned,
// the window is held where the operator left it while readings go on being recorded, until
// follow() or a span is chosen.
//
// A window always spans whole milliseconds per column, and moves by whole columns while
// following or panning: the columns kept for the last picture stay valid for the next.
class TrendViewport
{
public:
    static constexpr qint64 kShortestSpanMs = 10'000;
    static constexpr double kValueShortestSpan = 4;
    static constexpr double kValueHighest = 70'000;

    TimeWindow window(const TrendRing &ring, int columns) const;
    bool isFollowing() const { return !m_held; }
    TrendSpan span() const { return m_span; }

    void setSpan(TrendSpan span);
    void follow() { m_held.reset(); }
    // factor < 1 narrows the window around column (zooms in), > 1 widens it; the time under
    // column stays under it. Held afterwards.
    void zoom(const TrendRing &ring, int columns, int column, double factor);
    // The window start moved by columns whole columns (a drag to the right shows what came
    // earlier): held afterwards. Never past the oldest or the newest reading.
    void pan(const TrendRing &ring, const TimeWindow &start, int columns);

    // The value axis: fitted to what is in view unless locked to a range.
    const std::optional<ValueRange> &valueLock() const { return m_valueLock; }
    void lockValues(const ValueRange &range) { m_valueLock = range; }
    void unlockValues() { m_valueLock.reset(); }
    // Narrows (factor < 1) or widens current around value, and locks the axis there.
    void zoomValues(const ValueRange &current, double value, double factor);

private:
    TimeWindow following(const TrendRing &ring, int columns) const;
    TimeWindow clamped(const TrendRing &ring, TimeWindow window) const;

    TrendSpan m_span = TrendSpan::TenMinutes;
    std::optional<TimeWindow> m_held;
    std::optional<ValueRange> m_valueLock;
};
