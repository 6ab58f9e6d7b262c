#pragma once

#include "trend/trend_columns.h"
#include "trend/trend_feed.h"
#include "trend/trend_plot.h"
#include "trend/trend_ring.h"
#include "trend/trend_viewport.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class MeasurementQuery;
class Prompter;

// The live trend of the illuminance inside the observation window: hidden until the first
// reading reaches txtValue(0), then a plot of what the ring holds with its latest, minimum,
// maximum and mean, the count of readings, and the value axis in lx.
//
// A plot to work with: the cursor reads the reading under it (time, lux, station), the wheel
// zooms the time around it, a drag pans; zoomed or panned, the view holds still while readings
// go on being recorded, marked "跟随" until a double click follows the newest again. Ctrl and
// the wheel zoom the values, which otherwise fit what is in view. Right click: "清除趋势",
// "导出CSV…", "保存图片…", the span (1 min, 10 min, everything) and "锁定纵轴".
class TrendView : public QWidget
{
    Q_OBJECT

public:
    // Runs a handler through the window's gate, so that the export's message box never opens
    // inside another handler's, nor another's inside it.
    using HandlerRunner = std::function<void(const std::function<void()> &)>;
    // Asks where to save, in place of the file dialog; an empty path means the operator
    // cancelled.
    using PathAsker = std::function<QString()>;
    using Clock = std::function<qint64()>;

    TrendView(Prompter &prompter, HandlerRunner runHandler, QWidget *parent = nullptr);

    void querySent();
    void reading(std::uint8_t station, std::uint16_t lux);

    void clearTrend();
    // Write the CSV or the picture to path; a failure is reported in a message box, the ring
    // stays whole; a success is told in the plot for two seconds.
    bool exportCsv(const QString &path);
    bool savePicture(const QString &path);
    // What "导出CSV…" and "保存图片…" do: ask for the path, then write.
    void exportThroughDialog();
    void savePictureThroughDialog();

    void setSpan(TrendSpan span);
    void setValuesLocked(bool locked);
    void follow();

    const TrendRing &ring() const { return m_ring; }
    void setPathAsker(PathAsker asker) { m_askPath = std::move(asker); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // What the plot shows now: its stretch of time (one pixel column per msPerColumn), the
    // value axis, whether it follows the newest reading.
    TimeWindow shownWindow() const;
    ValueScale shownValues() const;
    const TrendViewport &viewport() const { return m_viewport; }
    // The cursor's readout ("09:30:10.250  500 lx  站号 1", "无数据"); empty without a cursor.
    QString readout() const;
    QString status() const { return m_status; }
    // The picture as "保存图片…" writes it: the view's pixels times the device pixel ratio.
    QImage picture() const;

    // The row of the latest, minimum, maximum and mean above the plot, repainted with every
    // reading; and the plot, which the cursor and a pan repaint alone.
    QRect statisticsRow() const;
    QRect plotRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    qint64 now();
    QString askSavePath(const QString &title, const QString &filter, const QString &suffix, const QString &name);
    void showStatus(const QString &text);
    int columnAt(int x) const;
    int columnCount() const;
    TrendPicture pictureState(bool withOverlays) const;
    void repaintPlot();

    Prompter &m_prompter;
    HandlerRunner m_runHandler;
    PathAsker m_askPath;
    Clock m_clock;
    // The wall clock, held where it was while the system clock is set back: the ring's times
    // never decrease. (A steady clock would fall behind the wall clock by every suspend.)
    qint64 m_lastMs = 0;
    TrendRing m_ring;
    TrendFeed m_feed{m_ring};
    TrendViewport m_viewport;
    // Kept from picture to picture: each folds in only what came since the last.
    mutable TrendColumns m_columns;
    std::optional<int> m_cursorX;
    std::optional<int> m_dragFromX;
    TimeWindow m_dragStart;
    // The figures of the statistics row as last painted.
    TrendStatistics m_rowShown;
    QString m_status;
    QTimer m_statusTimer;
    QTimer m_repaint;
};

// Places a trend in PictureShow below the lux row and lets it follow the query's readings.
TrendView *attachTrend(QWidget *PictureShow, MeasurementQuery &query, Prompter &prompter,
                       TrendView::HandlerRunner runHandler);
