#include "trend/trend_plot.h"

#include "trend/trend_ring.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QHash>
#include <QPolygon>
#include <QStaticText>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace {

const QColor kLabelGrey(96, 96, 96);
const QColor kFrameGrey(128, 128, 128);
const QColor kGridGrey(200, 200, 200);
const QColor kPlotGround(236, 236, 236);
const QColor kErrorRed(255, 0, 0);
const QColor kCursorBlue(0, 90, 200);
const QColor kNoteGround(255, 255, 225);

// The picture's texts, under one translation context.
struct TrendPlot
{
    Q_DECLARE_TR_FUNCTIONS(TrendPlot)
};

// Texts shaped once and kept: shaping (harfbuzz, the CJK font's fallbacks for Latin digits)
// costs more than drawing, and a picture's texts are mostly the last picture's. Bounded: the
// cache starts afresh when it holds more than a few pictures' worth.
const QStaticText &shaped(const QString &text, const QFont &font)
{
    static QHash<QString, QStaticText> cache;
    static QFont cachedFont;
    if (font != cachedFont || cache.size() > 512) {
        cache.clear();
        cachedFont = font;
    }
    auto found = cache.find(text);
    if (found == cache.end()) {
        QStaticText shapedText(text);
        shapedText.setTextFormat(Qt::PlainText);
        shapedText.setPerformanceHint(QStaticText::AggressiveCaching);
        shapedText.prepare(QTransform(), font);
        found = cache.insert(text, shapedText);
    }
    return *found;
}

int advance(const QFont &font, const QString &text)
{
    return qRound(shaped(text, font).size().width());
}

// text with its baseline at y, from x.
void drawAt(QPainter &p, int x, int y, const QString &text)
{
    p.drawStaticText(QPointF(x, y - QFontMetrics(p.font()).ascent()), shaped(text, p.font()));
}

// text in rect, aligned as given (left, right or centred; vertically centred or at the top).
void drawIn(QPainter &p, const QRect &rect, Qt::Alignment alignment, const QString &text)
{
    const QStaticText &t = shaped(text, p.font());
    const QSizeF size = t.size();
    qreal x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() + 1 - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    const qreal y = alignment & Qt::AlignVCenter ? rect.top() + (rect.height() - size.height()) / 2 : rect.top();
    p.drawStaticText(QPointF(x, y), t);
}

void drawStatistics(QPainter &p, const QRect &row, const TrendStatistics &s)
{
    const QFontMetrics fm(p.font());
    const int baseline = row.top() + fm.ascent();
    const QString none = QStringLiteral("—");
    const bool any = s.readings > 0;
    const std::pair<QString, QString> fields[] = {
        {TrendPlot::tr("最新"), latestText(s)},
        {TrendPlot::tr("最小"), any ? QString::number(s.min) : none},
        {TrendPlot::tr("最大"), any ? QString::number(s.max) : none},
        {TrendPlot::tr("平均"), any ? QString::number(s.mean, 'f', 1) : none},
    };
    const QFont &font = p.font();
    const int gap = advance(font, QStringLiteral(" "));
    const QString unit = QStringLiteral("lx");
    QString count = TrendPlot::tr("%n 个读数", nullptr, int(std::min<qsizetype>(s.readings, INT_MAX)));
    // Five-digit figures and a six-digit count do not fit the row at full spacing: then the
    // fields close up and the count stands alone in brackets.
    int spacing = 2;
    const auto fieldsWidth = [&] {
        int width = advance(font, unit);
        for (const auto &[label, value] : fields)
            width += advance(font, label) + gap + advance(font, value) + spacing * gap;
        return width;
    };
    if (fieldsWidth() + 2 * gap + advance(font, count) > row.width()) {
        spacing = 1;
        count = QStringLiteral("(%1)").arg(s.readings);
    }
    int x = row.left();
    for (const auto &[label, value] : fields) {
        p.setPen(kLabelGrey);
        drawAt(p, x, baseline, label);
        x += advance(font, label) + gap;
        p.setPen(Qt::black);
        drawAt(p, x, baseline, value);
        x += advance(font, value) + spacing * gap;
    }
    p.setPen(kLabelGrey);
    drawAt(p, x - (spacing - 1) * gap, baseline, unit);
    // The count of readings the figures are taken over, at the row's right end.
    drawIn(p, QRect(row.left(), row.top(), row.width(), fm.height()), Qt::AlignRight | Qt::AlignTop, count);
}

// A line through the pixel columns: in each, from its first reading down or up to its lowest
// and highest and on to its last. On whole pixels, which the raster engine draws fastest.
class Line
{
public:
    explicit Line(QPainter &p) : m_p(p) {}

    void add(int x, const ColumnPiece &piece, const std::function<double(double)> &yOf)
    {
        if (!piece.any)
            return;
        append(x, yOf(piece.first));
        if (piece.low != piece.high) {
            // Down to the low, up to the high, whichever side the line comes from first.
            const bool rising = piece.last >= piece.first;
            append(x, yOf(rising ? piece.low : piece.high));
            append(x, yOf(rising ? piece.high : piece.low));
        }
        append(x, yOf(piece.last));
    }

    void end()
    {
        if (m_points.size() == 1)
            m_p.fillRect(QRect(m_points.first() - QPoint(1, 1), QSize(2, 2)), m_p.pen().color());
        else if (m_points.size() > 1)
            m_p.drawPolyline(m_points);
        m_points.clear();
    }

private:
    void append(int x, double y)
    {
        const QPoint point(x, int(std::lround(y)));
        if (m_points.isEmpty() || m_points.last() != point)
            m_points.append(point);
    }

    QPainter &m_p;
    QPolygon m_points;
};

QSize noteSize(const QFont &font, const QString &text)
{
    return QSize(advance(font, text) + 6, QFontMetrics(font).height() + 2);
}

QRect followNote(const QFont &font, const QRect &plot)
{
    QRect box(QPoint(0, 0), noteSize(font, TrendPlot::tr("跟随")));
    box.moveTopRight(plot.topRight() + QPoint(-2, 2));
    return box;
}

// A note on the plot: at its top right ("跟随"), centred at its foot (the status), or beside
// the cursor's line at x, a row below the top, so that it covers neither the unit nor "跟随".
void drawNote(QPainter &p, const QRect &plot, const QString &text, Qt::Alignment where, int x = 0)
{
    const QSize size = noteSize(p.font(), text);
    QRect box(QPoint(0, 0), size);
    if (where & Qt::AlignRight) {
        box = followNote(p.font(), plot);
    } else if (where & Qt::AlignHCenter) {
        box.moveCenter(QPoint(plot.center().x(), plot.bottom() - 4 - size.height() / 2));
    } else {
        const int left = x + 4 + size.width() <= plot.right() - 2 ? x + 4 : std::max(plot.left() + 2, x - 4 - size.width());
        box.moveTopLeft(QPoint(left, plot.top() + size.height() + 4));
    }
    p.setPen(kFrameGrey);
    p.setBrush(kNoteGround);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    drawIn(p, box, Qt::AlignHCenter | Qt::AlignVCenter, text);
}

void drawTimeAxis(QPainter &p, const TrendLayout &layout, const TimeWindow &window)
{
    const QFontMetrics fm(p.font());
    const QRect &plot = layout.plot;
    const qint64 fromMs = window.fromMs;
    const qint64 toMs = window.toMs();
    const bool withDate = crossesMidnight(fromMs, toMs);
    const qint64 localOffsetMs = qint64(QDateTime::fromMSecsSinceEpoch(toMs).offsetFromUtc()) * 1000;
    const QString widest = withDate ? QStringLiteral("00-00 00:00:00") : QStringLiteral("00:00:00");
    const int labelGap = advance(p.font(), QStringLiteral(" "));
    const int labelRoom = advance(p.font(), widest) + 2 * labelGap;
    const TimeTicks ticks = chooseTimeTicks(fromMs, toMs, std::max(1, plot.width() / labelRoom), localOffsetMs);
    // A label pushed in from the edge may meet its neighbour's: then the grid line stays and
    // the label goes.
    int labelsEnd = INT_MIN / 2;
    for (qint64 t = ticks.firstMs; t <= toMs; t += ticks.stepMs) {
        const int x = plot.left() + int((t - fromMs) / window.msPerColumn);
        if (x > plot.right())
            break;
        p.fillRect(x, plot.top(), 1, plot.height(), kGridGrey);
        const QString label = timeTickLabel(t, ticks.stepMs, withDate);
        const int w = advance(p.font(), label);
        const int left = std::max(layout.timeLabels.left(), std::min(x - w / 2, layout.timeLabels.right() - w));
        if (left < labelsEnd + labelGap)
            continue;
        p.setPen(kLabelGrey);
        drawAt(p, left, layout.timeLabels.top() + fm.ascent(), label);
        labelsEnd = left + w;
    }
}

} // namespace

TrendLayout trendLayout(const QFont &font, const QRect &area)
{
    const QFontMetrics fm(font);
    const int lineHeight = fm.height();
    // Room for the widest value the axis shows (the sensor's 65535 and a margin above it).
    const int labelWidth = advance(font, QStringLiteral("70000"));
    const int plotTop = area.top() + lineHeight + fm.ascent() / 2 + 2;
    const int plotBottom = area.bottom() - lineHeight - 2;
    TrendLayout layout;
    layout.statistics = QRect(area.left(), area.top(), area.width(), lineHeight);
    layout.plot = QRect(QPoint(area.left() + labelWidth + 4, plotTop), QPoint(area.right() - 2, plotBottom));
    layout.valueLabels = QRect(area.left(), plotTop - lineHeight / 2, labelWidth, plotBottom - plotTop + lineHeight);
    layout.timeLabels = QRect(QPoint(layout.plot.left(), plotBottom + 2), QPoint(area.right(), area.bottom()));
    return layout;
}

QRect followMarker(const QFont &font, const QRect &area)
{
    return followNote(font, trendLayout(font, area).plot);
}

int valueTickRoom(const QFont &font, const QRect &area)
{
    const TrendLayout layout = trendLayout(font, area);
    return std::max(1, layout.plot.height() / (2 * QFontMetrics(font).height()));
}

void drawTrend(QPainter &p, const QRect &area, const TrendRing &ring, const TrendColumns &columns,
               const TrendPicture &picture)
{
    const QFontMetrics fm(p.font());
    const int lineHeight = fm.height();
    const TrendLayout layout = trendLayout(p.font(), area);
    const QRect &plot = layout.plot;
    drawStatistics(p, layout.statistics, ring.statistics());

    p.fillRect(plot, kPlotGround);
    const ValueScale &scale = picture.values;
    const double span = std::max(scale.high - scale.low, 1e-9);
    const auto yOf = [&](double v) { return plot.bottom() - (v - scale.low) / span * plot.height(); };
    for (double v = std::ceil(scale.low / scale.step) * scale.step; v <= scale.high + scale.step / 1000;
         v += scale.step) {
        const int y = int(std::lround(yOf(v)));
        p.fillRect(plot.left(), y, plot.width(), 1, kGridGrey);
        p.setPen(kLabelGrey);
        drawIn(p, QRect(area.left(), y - lineHeight / 2, layout.valueLabels.width(), lineHeight),
               Qt::AlignRight | Qt::AlignVCenter, QString::number(qint64(std::llround(v))));
    }

    const TimeWindow &window = columns.window();
    if (!ring.isEmpty()) {
        drawTimeAxis(p, layout, window);

        p.save();
        p.setClipRect(plot);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        const std::function<double(double)> y = yOf;
        Line line(p);
        const std::vector<TrendColumn> &all = columns.columns();
        for (std::size_t c = 0; c < all.size(); ++c) {
            const TrendColumn &column = all[c];
            const int x = plot.left() + int(c);
            line.add(x, column.head, y);
            if (!column.broken)
                continue;
            line.end();
            line.add(x, column.middle, y);
            line.end();
            line.add(x, column.tail, y);
        }
        line.end();

        // The sensor's error value is no light: a red cross on the top edge at its time.
        p.setPen(kErrorRed);
        for (std::size_t c = 0; c < all.size(); ++c) {
            if (!all[c].sensorError)
                continue;
            const int x = plot.left() + int(c);
            p.drawLine(x - 2, plot.top() + 1, x + 2, plot.top() + 5);
            p.drawLine(x - 2, plot.top() + 5, x + 2, plot.top() + 1);
        }
        p.restore();
    }

    p.setPen(kFrameGrey);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    // The unit of the value axis, in the plot's corner beside its top label.
    p.setPen(kLabelGrey);
    drawAt(p, plot.left() + 3, plot.top() + 1 + fm.ascent(), QStringLiteral("lx"));

    if (picture.cursorColumn) {
        const int x = plot.left() + *picture.cursorColumn;
        p.setPen(kCursorBlue);
        p.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
        drawNote(p, plot, picture.readout, Qt::AlignLeft, x);
    }
    if (!picture.following)
        drawNote(p, plot, TrendPlot::tr("跟随"), Qt::AlignRight);
    if (!picture.status.isEmpty())
        drawNote(p, plot, picture.status, Qt::AlignHCenter);
}

void drawTrendStatistics(QPainter &p, const QRect &area, const TrendRing &ring)
{
    drawStatistics(p, trendLayout(p.font(), area).statistics, ring.statistics());
}

QString latestText(const TrendStatistics &s)
{
    return s.hasLatest ? QString::number(s.latest) : QStringLiteral("—");
}

QRect trendLatestSlot(const QFont &font, const QRect &area, const TrendStatistics &s)
{
    const QRect row = trendLayout(font, area).statistics;
    const int x = row.left() + advance(font, TrendPlot::tr("最新")) + advance(font, QStringLiteral(" "));
    return QRect(x, row.top(), advance(font, latestText(s)), row.height());
}

void drawTrendLatest(QPainter &p, const QRect &area, const TrendStatistics &s)
{
    const QRect slot = trendLatestSlot(p.font(), area, s);
    p.setPen(Qt::black);
    drawAt(p, slot.left(), slot.top() + QFontMetrics(p.font()).ascent(), latestText(s));
}
