#pragma once

#include "trend/trend_feed.h"
#include "trend/trend_ring.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class MeasurementQuery;
class Prompter;

// The live trend of the illuminance inside the observation window: hidden until the first
// reading reaches txtValue(0), then a plot of what the ring holds with its latest, minimum,
// maximum and mean. Right click: "清除趋势", "导出CSV…".
class TrendView : public QWidget
{
    Q_OBJECT

public:
    // Runs a handler through the window's gate, so that the export's message box never opens
    // inside another handler's, nor another's inside it.
    using HandlerRunner = std::function<void(const std::function<void()> &)>;
    // Asks where to save; an empty path means the operator cancelled.
    using PathAsker = std::function<QString()>;
    using Clock = std::function<qint64()>;

    TrendView(Prompter &prompter, HandlerRunner runHandler, QWidget *parent = nullptr);

    void querySent();
    void reading(std::uint8_t station, std::uint16_t lux);

    void clearTrend();
    // Writes the CSV to path; a failure is reported in a message box, the ring stays whole.
    bool exportCsv(const QString &path);
    // What "导出CSV…" does: ask for the path, then write.
    void exportThroughDialog();

    const TrendRing &ring() const { return m_ring; }
    void setPathAsker(PathAsker asker) { m_askPath = std::move(asker); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The row of the latest, minimum, maximum and mean above the plot, repainted on its own.
    QRect statisticsRow() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    qint64 now();
    QString askSavePath();

    Prompter &m_prompter;
    HandlerRunner m_runHandler;
    PathAsker m_askPath;
    Clock m_clock;
    // The wall clock, held where it was while the system clock is set back: the ring's times
    // never decrease. (A steady clock would fall behind the wall clock by every suspend.)
    qint64 m_lastMs = 0;
    TrendRing m_ring;
    TrendFeed m_feed{m_ring};
    QTimer m_repaint;
    QTimer m_statisticsRepaint;
};

// Places a trend in PictureShow below the lux row and lets it follow the query's readings.
TrendView *attachTrend(QWidget *PictureShow, MeasurementQuery &query, Prompter &prompter,
                       TrendView::HandlerRunner runHandler);
