#pragma once

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class TrendRing;
struct TrendEntry;

// Readings in one pixel column that the line runs through without a break: the first, the
// lowest, the highest and the last of them.
struct ColumnPiece
{
    std::uint16_t first = 0;
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    std::uint16_t last = 0;
    bool any = false;

    void add(std::uint16_t lux);
    // other holds readings that came after these.
    void append(const ColumnPiece &other);
};

// What one pixel column of the plot holds. A gap or a sensor error breaks the line: the
// readings before the column's first break (head) join the line coming from the left, those
// after its last break (tail) start the line going on to the right, and any between two breaks
// (middle) stand alone.
struct TrendColumn
{
    ColumnPiece head;
    ColumnPiece middle;
    ColumnPiece tail;
    bool broken = false;
    bool sensorError = false;

    void fold(const TrendEntry &entry);
    bool isEmpty() const { return !head.any && !broken; }
};

// The stretch of time a plot shows: count columns of msPerColumn each, from fromMs on.
struct TimeWindow
{
    qint64 fromMs = 0;
    qint64 msPerColumn = 1;
    int columns = 0;

    qint64 toMs() const { return fromMs + msPerColumn * columns; }
    // The column that holds atMs; below 0 or at columns and beyond when outside.
    qint64 columnOf(qint64 atMs) const;
    bool operator==(const TimeWindow &) const = default;
};

// The ring's entries gathered per pixel column of a window, kept from one picture to the next:
// a picture costs the width of the plot, never the number of readings. An update folds in
// only what is new; a window moved by whole columns keeps the columns it still shows; entries
// gone from the ring leave their columns. Only a change of scale walks the readings in view
// again.
class TrendColumns
{
public:
    void update(const TrendRing &ring, const TimeWindow &window);
    void invalidate() { m_valid = false; }

    const TimeWindow &window() const { return m_window; }
    const std::vector<TrendColumn> &columns() const { return m_columns; }
    // The lowest and highest reading in the window, if it holds any.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> extremes() const;

    // How the last update went, for the benchmark and the tests: entries folded in by it.
    qint64 lastFolded() const { return m_lastFolded; }

private:
    void rebuild(const TrendRing &ring);
    void shift(const TrendRing &ring, qint64 columns);
    // Folds the entries numbered below m_endSeq whose times lie in columns [begin, end).
    void refill(const TrendRing &ring, qint64 begin, qint64 end);
    void fold(const TrendEntry &entry);

    TimeWindow m_window;
    std::vector<TrendColumn> m_columns;
    bool m_valid = false;
    qint64 m_firstSeq = 0; // the ring's first entry when last updated
    qint64 m_endSeq = 0;   // every entry below this one was folded in, where it falls in the window
    qint64 m_lastFolded = 0;
};
