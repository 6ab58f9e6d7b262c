#include "trend/trend_plot.h"

#include "trend/trend_axes.h"
#include "trend/trend_ring.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <QVarLengthArray>

#include <algorithm>
#include <climits>

namespace {

const QColor kLabelGrey(96, 96, 96);
const QColor kFrameGrey(128, 128, 128);
const QColor kGridGrey(200, 200, 200);
const QColor kPlotGround(236, 236, 236);
const QColor kErrorRed(255, 0, 0);

// The axis spans at least this much, so that the first readings do not fill it at once.
constexpr qint64 kShortestSpanMs = 10'000;

QString meanText(double mean)
{
    return QString::number(mean, 'f', 1);
}

void drawStatistics(QPainter &p, const QRect &row, const TrendStatistics &s)
{
    const QFontMetrics fm(p.font());
    const int baseline = row.top() + fm.ascent();
    const QString none = QStringLiteral("—");
    const std::pair<QString, QString> fields[] = {
        {QCoreApplication::translate("TrendPlot", "最新"), s.readings ? QString::number(s.latest) : none},
        {QCoreApplication::translate("TrendPlot", "最小"), s.readings ? QString::number(s.min) : none},
        {QCoreApplication::translate("TrendPlot", "最大"), s.readings ? QString::number(s.max) : none},
        {QCoreApplication::translate("TrendPlot", "平均"), s.readings ? meanText(s.mean) : none},
    };
    const int gap = fm.horizontalAdvance(QLatin1Char(' '));
    int x = row.left();
    for (const auto &[label, value] : fields) {
        p.setPen(kLabelGrey);
        p.drawText(x, baseline, label);
        x += fm.horizontalAdvance(label) + gap;
        p.setPen(Qt::black);
        p.drawText(x, baseline, value);
        x += fm.horizontalAdvance(value) + 3 * gap;
    }
}

// Readings between two gaps (or sensor errors) make one line; within a pixel column only the
// first, lowest, highest and last of them are kept.
class RunBuilder
{
public:
    explicit RunBuilder(QPainter &p) : m_p(p) {}

    void add(int column, double y)
    {
        if (column != m_column) {
            flushColumn();
            m_column = column;
            m_first = m_low = m_high = m_last = y;
            return;
        }
        m_low = std::min(m_low, y);
        m_high = std::max(m_high, y);
        m_last = y;
    }

    void breakLine()
    {
        flushColumn();
        if (m_line.size() == 1)
            m_p.drawRect(QRectF(m_line.first() - QPointF(1, 1), QSizeF(2, 2)));
        else if (m_line.size() > 1)
            m_p.drawPolyline(m_line);
        m_line.clear();
    }

private:
    void flushColumn()
    {
        if (m_column == INT_MIN)
            return;
        const double x = m_column + 0.5;
        m_line.append(QPointF(x, m_first));
        if (m_low != m_high) {
            m_line.append(QPointF(x, m_low));
            m_line.append(QPointF(x, m_high));
        }
        if (m_last != m_first || m_low != m_high)
            m_line.append(QPointF(x, m_last));
        m_column = INT_MIN;
    }

    QPainter &m_p;
    QPolygonF m_line;
    int m_column = INT_MIN;
    double m_first = 0, m_low = 0, m_high = 0, m_last = 0;
};

} // namespace

void drawTrend(QPainter &p, const QRect &area, const TrendRing &ring, qint64 localOffsetMs)
{
    const QFontMetrics fm(p.font());
    const int lineHeight = fm.height();
    const TrendStatistics s = ring.statistics();
    drawStatistics(p, trendStatisticsRow(fm, area), s);

    const int plotTop = area.top() + lineHeight + fm.ascent() / 2 + 2;
    const int plotBottom = area.bottom() - lineHeight - 2;
    const int ticksRoom = std::max(1, (plotBottom - plotTop) / (2 * lineHeight));
    const ValueScale scale = s.readings ? chooseValueScale(s.min, s.max, ticksRoom) : chooseValueScale(0, 100, ticksRoom);
    const int labelWidth = fm.horizontalAdvance(QString::number(qint64(scale.high)));
    const QRect plot(QPoint(area.left() + labelWidth + 4, plotTop), QPoint(area.right() - 2, plotBottom));

    p.fillRect(plot, kPlotGround);
    const auto yOf = [&](double v) { return plot.bottom() - (v - scale.low) / (scale.high - scale.low) * plot.height(); };
    for (double v = scale.low; v <= scale.high + scale.step / 2; v += scale.step) {
        const int y = int(std::lround(yOf(v)));
        p.setPen(kGridGrey);
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(kLabelGrey);
        p.drawText(QRect(area.left(), y - lineHeight / 2, labelWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(qint64(v)));
    }

    if (!ring.isEmpty()) {
        const qint64 t0 = ring.at(0).atMs;
        const qint64 t1 = std::max(ring.newest().atMs, t0 + kShortestSpanMs);
        const auto xOf = [&](qint64 t) { return plot.left() + int((t - t0) * (plot.width() - 1) / (t1 - t0)); };

        const int labelRoom = fm.horizontalAdvance(QStringLiteral("00:00:00")) + 2 * fm.horizontalAdvance(QLatin1Char(' '));
        const TimeTicks ticks = chooseTimeTicks(t0, t1, std::max(1, plot.width() / labelRoom), localOffsetMs);
        // A label pushed in from the edge may meet its neighbour's: then the grid line stays
        // and the label goes.
        const int labelGap = fm.horizontalAdvance(QLatin1Char(' '));
        int labelsEnd = INT_MIN / 2;
        for (qint64 t = ticks.firstMs; t <= t1; t += ticks.stepMs) {
            const int x = xOf(t);
            p.setPen(kGridGrey);
            p.drawLine(x, plot.top(), x, plot.bottom());
            const QString label = timeTickLabel(t, ticks.stepMs);
            const int w = fm.horizontalAdvance(label);
            const int left = std::max(area.left(), std::min(x - w / 2, area.right() - w));
            if (left < labelsEnd + labelGap)
                continue;
            p.setPen(kLabelGrey);
            p.drawText(left, plot.bottom() + 2 + fm.ascent(), label);
            labelsEnd = left + w;
        }

        // One walk over the entries: the line, and the places of the sensor's error values.
        const double xScale = double(plot.width() - 1) / double(t1 - t0);
        const double yScale = plot.height() / (scale.high - scale.low);
        const double yBase = plot.bottom() + scale.low * yScale;
        QVarLengthArray<int, 64> errorColumns;
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        RunBuilder line(p);
        const auto [older, newer] = ring.segments();
        for (const std::span<const TrendEntry> run : {older, newer}) {
            for (const TrendEntry &e : run) {
                const int x = plot.left() + int(double(e.atMs - t0) * xScale);
                if (e.kind == TrendEntry::Reading) {
                    line.add(x, yBase - e.lux * yScale);
                    continue;
                }
                line.breakLine();
                if (e.kind == TrendEntry::SensorError && (errorColumns.isEmpty() || errorColumns.back() != x))
                    errorColumns.append(x);
            }
        }
        line.breakLine();

        // The sensor's error value is no light: a red cross on the top edge at its time.
        p.setPen(kErrorRed);
        for (const int x : errorColumns) {
            p.drawLine(x - 2, plot.top() + 1, x + 2, plot.top() + 5);
            p.drawLine(x - 2, plot.top() + 5, x + 2, plot.top() + 1);
        }
    }

    p.setPen(kFrameGrey);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(0, 0, -1, -1));
}

QRect trendStatisticsRow(const QFontMetrics &metrics, const QRect &area)
{
    return QRect(area.left(), area.top(), area.width(), metrics.height());
}

void drawTrendStatistics(QPainter &p, const QRect &area, const TrendRing &ring)
{
    drawStatistics(p, trendStatisticsRow(QFontMetrics(p.font()), area), ring.statistics());
}
