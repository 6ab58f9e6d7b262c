#pragma once

#include "trend/trend_axes.h"
#include "trend/trend_columns.h"
#include "trend/trend_ring.h"

#include <QRect>
#include <QString>

#include <optional>

class QFont;
class QPainter;
class TrendRing;

// Where the parts of a trend lie in its area: the statistics row on top, the value labels on
// the left, the plot, the time labels under it. The places depend on the font alone, so that
// the plot keeps its width (its columns) whatever it shows.
struct TrendLayout
{
    QRect statistics;
    QRect plot;
    QRect valueLabels;
    QRect timeLabels;
};

TrendLayout trendLayout(const QFont &font, const QRect &area);

// Where "跟随" stands while the view is held: a click there follows the newest reading again.
QRect followMarker(const QFont &font, const QRect &area);

// How many value ticks the plot has room for.
int valueTickRoom(const QFont &font, const QRect &area);

// What one picture shows besides the readings: the scale of the values, whether it follows the
// newest reading, and the cursor's line and readout, a short status, where there are any.
struct TrendPicture
{
    ValueScale values{0, 100, 20};
    bool following = true;
    std::optional<int> cursorColumn;
    QString readout;
    QString status;
};

// Draws the statistics row, the axes (the value axis in lx, the time axis in local time, with
// the date when the window crosses midnight) and the readings of columns into area, in the
// painter's font. The picture costs the width of the plot, never the number of readings.
void drawTrend(QPainter &painter, const QRect &area, const TrendRing &ring, const TrendColumns &columns,
               const TrendPicture &picture);
// The statistics row alone, in the pixels drawTrend gives it, so that the row follows every
// reading with the lux box while the plot below it is repainted less often.
void drawTrendStatistics(QPainter &painter, const QRect &area, const TrendRing &ring);
// The latest reading's figure alone, at the start of the row: what a reading changes beside the
// lux box when it sets no new lowest or highest and keeps the figure's width. The other figures
// of the row follow with the next picture of the trend, at least once a second.
QString latestText(const TrendStatistics &statistics);
QRect trendLatestSlot(const QFont &font, const QRect &area, const TrendStatistics &statistics);
void drawTrendLatest(QPainter &painter, const QRect &area, const TrendStatistics &statistics);
