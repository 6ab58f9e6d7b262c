/*
 * Folds the ring's entries into one summary per pixel column and keeps the summaries between
 * updates. An update either rebuilds them all or moves the window, takes out what left the ring
 * and folds in what arrived, in that order; m_firstSeq and m_endSeq record which part of the ring
 * the columns stand for. Folding only adds, so a column must be cleared before its entries are
 * folded again.
 */
#include "trend/trend_columns.h"

#include "trend/trend_ring.h"

#include <algorithm>

void ColumnPiece::add(std::uint16_t lux)
{
    // The fields start at 0, which would otherwise stay as the low.
    if (!any) {
        first = low = high = last = lux;
        any = true;
        return;
    }
    low = std::min(low, lux);
    high = std::max(high, lux);
    last = lux;
}

void ColumnPiece::append(const ColumnPiece &other)
{
    if (!other.any)
        return;
    if (!any) {
        *this = other;
        return;
    }
    low = std::min(low, other.low);
    high = std::max(high, other.high);
    last = other.last;
}

void TrendColumn::fold(const TrendEntry &entry)
{
    if (entry.kind == TrendEntry::Reading) {
        (broken ? tail : head).add(entry.lux);
        return;
    }
    // Reading 5, gap, 7, gap, 9 leaves 5 in head, 7 in middle and 9 in tail: each later break
    // moves the tail into middle.
    if (broken) {
        middle.append(tail);
        tail = {};
    }
    broken = true;
    sensorError = sensorError || entry.kind == TrendEntry::SensorError;
}

qint64 TimeWindow::columnOf(qint64 atMs) const
{
    const qint64 d = atMs - fromMs;
    const qint64 q = d / msPerColumn;
    // Rounds down, so a time 1 ms before fromMs lands in column -1 and not in column 0.
    return (d % msPerColumn != 0 && d < 0) ? q - 1 : q;
}

void TrendColumns::update(const TrendRing &ring, const TimeWindow &window)
{
    m_lastFolded = 0;
    const bool sameScale = m_valid && window.msPerColumn == m_window.msPerColumn && window.columns == m_window.columns;
    // Everything folded in has left the ring (a clear, or the whole ring replaced): nothing
    // kept is still true.
    const bool allGone = ring.firstSeq() >= m_endSeq && m_endSeq > m_firstSeq;
    // Kept columns can only move whole; a shift by part of a column would change which readings
    // each one holds.
    if (!sameScale || allGone || (window.fromMs - m_window.fromMs) % window.msPerColumn != 0) {
        m_window = window;
        rebuild(ring);
        return;
    }
    if (window.fromMs != m_window.fromMs)
        shift(ring, (window.fromMs - m_window.fromMs) / window.msPerColumn);

    const qint64 count = m_window.columns;
    if (ring.firstSeq() > m_firstSeq) {
        // Entries left the ring from its old end. They all came at or before its oldest entry
        // now, so the columns before that one held nothing else, and its own is gathered anew.
        if (ring.isEmpty()) {
            std::fill(m_columns.begin(), m_columns.end(), TrendColumn{});
        } else {
            const qint64 oldest = m_window.columnOf(ring.at(0).atMs);
            // An oldest entry left of the window clears nothing, one right of it clears every
            // column.
            std::fill(m_columns.begin(), m_columns.begin() + std::clamp<qint64>(oldest + 1, 0, count), TrendColumn{});
            if (oldest >= 0 && oldest < count)
                refill(ring, oldest, oldest + 1);
        }
        m_firstSeq = ring.firstSeq();
    }
    // The refills above stop at the old m_endSeq, so an entry added since then is folded here and
    // only once.
    for (qint64 seq = std::max(m_endSeq, ring.firstSeq()); seq < ring.endSeq(); ++seq)
        fold(ring.at(seq - ring.firstSeq()));
    m_endSeq = ring.endSeq();
}

void TrendColumns::rebuild(const TrendRing &ring)
{
    m_columns.assign(std::size_t(std::max(m_window.columns, 0)), TrendColumn{});
    m_valid = true;
    m_firstSeq = ring.firstSeq();
    // Set before refill, which stops at m_endSeq.
    m_endSeq = ring.endSeq();
    refill(ring, 0, m_window.columns);
}

void TrendColumns::shift(const TrendRing &ring, qint64 by)
{
    const qint64 count = m_window.columns;
    m_window.fromMs += by * m_window.msPerColumn;
    if (by >= count || -by >= count) {
        std::fill(m_columns.begin(), m_columns.end(), TrendColumn{});
        refill(ring, 0, count);
        return;
    }
    if (by > 0) {
        // With by 3 and 100 columns, columns 3 to 99 become 0 to 96, and 97 to 99 are gathered
        // from the ring.
        std::move(m_columns.begin() + by, m_columns.end(), m_columns.begin());
        std::fill(m_columns.end() - by, m_columns.end(), TrendColumn{});
        refill(ring, count - by, count);
    } else {
        // Source and target overlap, so a move to the right has to start from the last column.
        std::move_backward(m_columns.begin(), m_columns.end() + by, m_columns.end());
        std::fill(m_columns.begin(), m_columns.begin() - by, TrendColumn{});
        refill(ring, 0, -by);
    }
}

void TrendColumns::refill(const TrendRing &ring, qint64 begin, qint64 end)
{
    if (begin >= end)
        return;
    const qint64 endMs = m_window.fromMs + end * m_window.msPerColumn;
    const qsizetype last = qsizetype(std::min(m_endSeq, ring.endSeq()) - ring.firstSeq());
    for (qsizetype i = ring.lowerBound(m_window.fromMs + begin * m_window.msPerColumn); i < last; ++i) {
        const TrendEntry &e = ring.at(i);
        // Stopping early relies on the ring's entries being in time order.
        if (e.atMs >= endMs)
            break;
        fold(e);
    }
}

void TrendColumns::fold(const TrendEntry &entry)
{
    const qint64 column = m_window.columnOf(entry.atMs);
    if (column < 0 || column >= m_window.columns)
        return;
    m_columns[std::size_t(column)].fold(entry);
    ++m_lastFolded;
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> TrendColumns::extremes() const
{
    std::optional<std::pair<std::uint16_t, std::uint16_t>> range;
    const auto take = [&range](const ColumnPiece &piece) {
        if (!piece.any)
            return;
        if (!range)
            range = {piece.low, piece.high};
        range->first = std::min(range->first, piece.low);
        range->second = std::max(range->second, piece.high);
    };
    // Sensor errors never enter a piece, so they do not stretch the range.
    for (const TrendColumn &c : m_columns) {
        take(c.head);
        take(c.middle);
        take(c.tail);
    }
    return range;
}
