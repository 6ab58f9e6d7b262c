#pragma once

#include <QtGlobal>

class QFontMetrics;
class QPainter;
class QRect;
class TrendRing;

// Draws the statistics row, the axes and the readings of ring into area, in the painter's
// font. Many readings per pixel column are drawn as that column's range, so the cost of a
// picture grows with its width, not with the number of readings.
void drawTrend(QPainter &painter, const QRect &area, const TrendRing &ring, qint64 localOffsetMs);
// The statistics row alone, at the place and in the pixels drawTrend gives it, so that the row
// can follow the readings while the plot below it is repainted less often.
QRect trendStatisticsRow(const QFontMetrics &metrics, const QRect &area);
void drawTrendStatistics(QPainter &painter, const QRect &area, const TrendRing &ring);
