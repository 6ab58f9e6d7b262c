/*
 * Puts the trend on screen as a widget and turns mouse, wheel and menu input into changes of what
 * it shows. The query's listener brings readings to the feed, after which the view schedules the
 * smallest repaint that will do: the latest figure, the statistics row, or the whole picture on a
 * timer. Painting takes the time window from m_viewport, brings m_columns up to date with m_ring
 * for that window, and draws from those. Input handlers change the viewport or the cursor and ask
 * for the plot again. Clearing and the exports chosen in the menu go through m_runHandler.
 */
#include "trend/trend_view.h"

#include "operations/measurement_query.h"
#include "operations/prompter.h"
#include "trend/trend_csv.h"
#include "trend/trend_readout.h"

#include <QActionGroup>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// PictureShow is 393 × 337 pixels; the lux row ends at 96. The trend takes the empty part
// below it, inside the sunken frame.
const QRect kPlace(8, 104, 377, 225);

// Readings at 50 ms would repaint the trend 20 times a second. It is repainted when the line
// has moved by about a pixel, but at least once a second and at most four times a second.
// The statistics row stands beside the lux box and is repainted with every reading.
constexpr qint64 kFastestRepaintMs = 250;
constexpr qint64 kSlowestRepaintMs = 1000;

// How long the plot tells that an export is done.
constexpr int kStatusMs = 2000;

// One notch of the wheel narrows the view to four fifths, or widens it by as much back.
constexpr double kZoomPerNotch = 0.8;

} // namespace

TrendView::TrendView(Prompter &prompter, HandlerRunner runHandler, QWidget *parent)
    : QWidget(parent), m_prompter(prompter), m_runHandler(std::move(runHandler))
{
    // One shot per start: reading() starts it again when the next repaint is due, so an idle line
    // causes no repaints.
    m_repaint.setSingleShot(true);
    connect(&m_repaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_statusTimer.setSingleShot(true);
    m_statusTimer.setInterval(kStatusMs);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] {
        m_status.clear();
        repaintPlot();
    });
    // The cursor's readout follows the mouse without a button held.
    setMouseTracking(true);
    // Hidden until the first reading: before it, the observation window shows the lux row alone.
    setVisible(false);
}

// The time given to the feed. Without m_clock it is the system clock held from running backwards:
// if that is set back, the last value repeats until the clock has caught up.
qint64 TrendView::now()
{
    if (m_clock)
        return m_clock();
    m_lastMs = std::max(m_lastMs, QDateTime::currentMSecsSinceEpoch());
    return m_lastMs;
}

void TrendView::querySent()
{
    m_feed.querySent(now());
}

void TrendView::reading(std::uint8_t station, std::uint16_t lux)
{
    m_feed.reading(now(), station, lux);
    // isHidden() tells whether the view itself was hidden, which stays false while merely its
    // window is off screen. The first show() paints everything, so no partial update is needed
    // after it.
    if (isHidden()) {
        show();
        return;
    }
    // Called where txtValue(0) takes the value: the row's latest figure is repainted with the
    // lux box, in the same pass of the window's painting; the whole row where a reading changes
    // more than that figure's digits.
    const TrendStatistics now = m_ring.statistics();
    // Compared with what was last painted, not with the previous reading, as several readings may
    // arrive between two paints. A figure going from 99 to 100 changes its width and so takes the
    // whole row.
    if (!m_rowShown.hasLatest || now.min != m_rowShown.min || now.max != m_rowShown.max
        || trendLatestSlot(font(), rect(), now).width() != trendLatestSlot(font(), rect(), m_rowShown).width())
        update(statisticsRow());
    else if (now.latest != m_rowShown.latest)
        update(trendLatestSlot(font(), rect(), now));
    // A running timer is left alone: restarted by readings 50 ms apart, it would never reach its
    // 250 ms. Columns of 200 ms give a wait of 250, columns of 5000 ms a wait of 1000.
    if (!m_repaint.isActive()) {
        const qint64 msPerColumn = shownWindow().msPerColumn;
        m_repaint.start(int(std::clamp(msPerColumn, kFastestRepaintMs, kSlowestRepaintMs)));
    }
}

QRect TrendView::statisticsRow() const
{
    return trendLayout(font(), rect()).statistics;
}

// All that lies below the statistics row over the full width, so the value and time labels are
// repainted along with the plot.
QRect TrendView::plotRect() const
{
    const QRect row = statisticsRow();
    return QRect(QPoint(0, row.bottom() + 1), rect().bottomRight());
}

int TrendView::columnCount() const
{
    // At least one column, so that a view too small for a plot still yields a window.
    return std::max(1, trendLayout(font(), rect()).plot.width());
}

// A mouse over the labels or beyond the plot reads the nearest edge column.
int TrendView::columnAt(int x) const
{
    const QRect plot = trendLayout(font(), rect()).plot;
    return std::clamp(x - plot.left(), 0, plot.width() - 1);
}

TimeWindow TrendView::shownWindow() const
{
    return m_viewport.window(m_ring, columnCount());
}

// Picks the scale in order of preference: the locked range, the extremes of the columns shown, the
// latest value when those columns have none, and 0 to 100 for a ring without readings. Unless the
// range is locked, m_columns is brought up to date on the way.
ValueScale TrendView::shownValues() const
{
    const int room = valueTickRoom(font(), rect());
    if (const std::optional<ValueRange> &lock = m_viewport.valueLock())
        return valueTicks(lock->low, lock->high, room);
    m_columns.update(m_ring, shownWindow());
    if (const auto extremes = m_columns.extremes())
        return chooseValueScale(extremes->first, extremes->second, room);
    if (const TrendStatistics s = m_ring.statistics(); s.readings > 0)
        return chooseValueScale(s.latest, s.latest, room);
    return chooseValueScale(0, 100, room);
}

QString TrendView::readout() const
{
    if (!m_cursorX || m_ring.isEmpty())
        return {};
    const TimeWindow window = shownWindow();
    // The middle of the cursor's column: from 1000 at 200 ms a column, column 5 gives 1000 + 1000
    // + 100 = 2100. The search then reaches 600 ms, three columns, to either side.
    const qint64 atMs = window.fromMs + qint64(columnAt(*m_cursorX)) * window.msPerColumn + window.msPerColumn / 2;
    const std::optional<qsizetype> found = readingAt(m_ring, atMs, 3 * window.msPerColumn);
    if (!found)
        return tr("无数据");
    const TrendEntry &e = m_ring.at(*found);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(e.atMs);
    // The date is added on the same condition as on the time axis, when a time alone could belong
    // to either of two days.
    const QString shownTime = time.toString(crossesMidnight(window.fromMs, window.toMs())
                                                ? QStringLiteral("MM-dd HH:mm:ss.zzz")
                                                : QStringLiteral("HH:mm:ss.zzz"));
    return tr("%1  %2 lx  站号 %3").arg(shownTime).arg(e.lux).arg(e.station);
}

// Without overlays the defaults of TrendPicture stand: following, no cursor, no readout, no
// status. A saved image thus carries nothing that belongs to the moment's handling of the view.
TrendPicture TrendView::pictureState(bool withOverlays) const
{
    TrendPicture picture;
    picture.values = shownValues();
    if (!withOverlays)
        return picture;
    picture.following = m_viewport.isFollowing();
    if (m_cursorX && !m_ring.isEmpty()) {
        picture.cursorColumn = columnAt(*m_cursorX);
        picture.readout = readout();
    }
    picture.status = m_status;
    return picture;
}

void TrendView::repaintPlot()
{
    update(plotRect());
}

// Empties the data but leaves m_viewport alone, so the chosen span and a locked value range
// outlast the clearing. The statistics change too, hence the update of the whole widget.
void TrendView::clearTrend()
{
    m_ring.clear();
    m_feed.reset();
    m_columns.invalidate();
    update();
}

void TrendView::setSpan(TrendSpan span)
{
    m_viewport.setSpan(span);
    repaintPlot();
}

void TrendView::setValuesLocked(bool locked)
{
    if (locked) {
        // The scale must be read before the lock is set, since shownValues() answers from the lock
        // once there is one. Locking thus freezes the range on screen.
        const ValueScale shown = shownValues();
        m_viewport.lockValues({shown.low, shown.high});
    } else {
        m_viewport.unlockValues();
    }
    repaintPlot();
}

void TrendView::follow()
{
    m_viewport.follow();
    repaintPlot();
}

void TrendView::showStatus(const QString &text)
{
    m_status = text;
    // Starting a running timer begins it anew, so a second message gets its full time instead of
    // the rest of the first one's.
    m_statusTimer.start();
    repaintPlot();
}

// Success is told in the plot for a moment, failure through the prompter, with the path and the
// writer's error.
bool TrendView::exportCsv(const QString &path)
{
    QString error;
    if (writeTrendCsv(path, m_ring, &error)) {
        showStatus(tr("已导出 %1").arg(QFileInfo(path).fileName()));
        return true;
    }
    m_prompter.message(tr("导出CSV失败，原有文件未被改动：\n%1\n%2").arg(QDir::toNativeSeparators(path), error));
    return false;
}

// Draws the trend into an image of its own instead of grabbing the widget, so the overlays stay
// out of it.
QImage TrendView::picture() const
{
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: 377 × 225 at ratio 2 becomes 754 × 450. With the ratio set on the
    // image, drawing keeps the widget's coordinates.
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // The ground the trend stands on; the window paints it under the trend.
    image.fill(parentWidget() ? parentWidget()->palette().color(parentWidget()->backgroundRole())
                              : palette().color(backgroundRole()));
    QPainter painter(&image);
    painter.setFont(font());
    m_columns.update(m_ring, shownWindow());
    drawTrend(painter, rect(), m_ring, m_columns, pictureState(false));
    // The painter must let go of the image before it is handed out.
    painter.end();
    return image;
}

// The PNG is encoded in memory first, so a failure to encode it ends before anything is written to
// path.
bool TrendView::savePicture(const QString &path)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (!picture().save(&buffer, "PNG"))
        error = tr("PNG图片无法生成");
    else if (writeTrendFile(path, png, &error)) {
        showStatus(tr("已保存 %1").arg(QFileInfo(path).fileName()));
        return true;
    }
    m_prompter.message(tr("保存图片失败，原有文件未被改动：\n%1\n%2").arg(QDir::toNativeSeparators(path), error));
    return false;
}

// Asks for a file to save to and returns an empty string when the dialog is cancelled. The %1 in
// name is replaced by the current local time, to the second.
QString TrendView::askSavePath(const QString &title, const QString &filter, const QString &suffix, const QString &name)
{
    // The documents folder may be unknown or not exist; the home folder stands in for it.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(this, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension still ends up with the file's own.
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name.arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void TrendView::exportThroughDialog()
{
    // The dialog runs outside the gate, so that polling goes on while the operator chooses.
    const QString path = m_askPath ? m_askPath()
                                   : askSavePath(tr("导出CSV"), tr("CSV (*.csv)"), QStringLiteral("csv"),
                                                 QStringLiteral("kv4730-trend-%1.csv"));
    if (path.isEmpty())
        return;
    // The path is captured by value, so the task does not depend on this function still running.
    m_runHandler([this, path] { exportCsv(path); });
}

void TrendView::savePictureThroughDialog()
{
    // m_askPath, where set, answers in place of the dialog, as it does for the CSV export.
    const QString path = m_askPath ? m_askPath()
                                   : askSavePath(tr("保存图片"), tr("PNG图片 (*.png)"), QStringLiteral("png"),
                                                 QStringLiteral("kv4730-trend-%1.png"));
    if (path.isEmpty())
        return;
    m_runHandler([this, path] { savePicture(path); });
}

// Paints as little as the event's rectangle allows: the latest figure, the statistics row, or
// everything. m_rowShown records the figures on screen, which reading() compares with the next
// ones.
void TrendView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setFont(font());
    const TrendStatistics now = m_ring.statistics();
    // The short way needs the figure's slot unchanged since the last paint; otherwise the old
    // digits would not be covered exactly.
    if (m_rowShown.hasLatest && trendLatestSlot(font(), rect(), m_rowShown).contains(event->rect())
        && trendLatestSlot(font(), rect(), now) == trendLatestSlot(font(), rect(), m_rowShown)) {
        drawTrendLatest(painter, rect(), now);
        // The other figures on screen are still the earlier ones, so their record must stay as it
        // is for reading() to notice a change.
        m_rowShown.latest = now.latest;
        return;
    }
    m_rowShown = now;
    if (statisticsRow().contains(event->rect())) {
        drawTrendStatistics(painter, rect(), m_ring);
        return;
    }
    const TrendPicture picture = pictureState(true);
    // Needed although pictureState() has asked for the scale: with the values locked,
    // shownValues() returns before it updates m_columns.
    m_columns.update(m_ring, shownWindow());
    drawTrend(painter, rect(), m_ring, m_columns, picture);
}

void TrendView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *clear = menu.addAction(tr("清除趋势"));
    QAction *save = menu.addAction(tr("导出CSV…"));
    save->setEnabled(!m_ring.isEmpty());
    QAction *image = menu.addAction(tr("保存图片…"));
    menu.addSeparator();
    auto *spans = new QActionGroup(&menu);
    const std::pair<TrendSpan, QString> spanItems[] = {
        {TrendSpan::OneMinute, tr("1分钟")},
        {TrendSpan::TenMinutes, tr("10分钟")},
        {TrendSpan::All, tr("全部")},
    };
    for (const auto &[span, text] : spanItems) {
        QAction *item = menu.addAction(text);
        item->setCheckable(true);
        // While the view is held no span is ticked, as the window shown need not be one of them.
        item->setChecked(m_viewport.isFollowing() && m_viewport.span() == span);
        item->setData(int(span));
        spans->addAction(item);
    }
    menu.addSeparator();
    QAction *lock = menu.addAction(tr("锁定纵轴"));
    // Choosing the item flips its tick before exec() returns, so isChecked() then gives the state
    // wanted, not the old one.
    lock->setCheckable(true);
    lock->setChecked(m_viewport.valueLock().has_value());

    QAction *chosen = menu.exec(event->globalPos());
    if (!chosen)
        return;
    if (chosen == clear)
        m_runHandler([this] { clearTrend(); });
    else if (chosen == save)
        exportThroughDialog();
    else if (chosen == image)
        savePictureThroughDialog();
    else if (chosen == lock)
        setValuesLocked(lock->isChecked());
    else if (chosen->actionGroup() == spans)
        setSpan(TrendSpan(chosen->data().toInt()));
}

void TrendView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_ring.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Tested before a drag begins, so that a click on the marker does not also take hold of the
    // plot.
    if (!m_viewport.isFollowing() && followMarker(font(), rect()).contains(event->position().toPoint())) {
        follow();
        return;
    }
    m_dragFromX = event->position().toPoint().x();
    // The window at the press stays the base of the whole drag. Pressed at x 200 and now at 170,
    // pan() gets this window and -30, so steps do not add up rounding errors.
    m_dragStart = shownWindow();
    setCursor(Qt::ClosedHandCursor);
}

void TrendView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    m_cursorX = at.x();
    // Without sideways movement nothing is panned, so a plain click leaves the window as it was.
    if (m_dragFromX && (event->buttons() & Qt::LeftButton) && at.x() != *m_dragFromX)
        m_viewport.pan(m_ring, m_dragStart, at.x() - *m_dragFromX);
    repaintPlot();
}

void TrendView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release that ends no drag, such as the one after a click on the marker, goes to the base
    // class.
    if (event->button() == Qt::LeftButton && m_dragFromX) {
        m_dragFromX.reset();
        unsetCursor();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TrendView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    follow();
}

void TrendView::wheelEvent(QWheelEvent *event)
{
    // Despite its name this holds the raw angle, 120 for a usual notch. It is 0 for a purely
    // sideways wheel, which is left to the parent.
    const int notches = event->angleDelta().y();
    if (notches == 0 || m_ring.isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
    // Up (away from the operator) zooms in.
    const double factor = std::pow(kZoomPerNotch, notches / 120.0);
    const QPoint at = event->position().toPoint();
    if (event->modifiers() & Qt::ControlModifier) {
        const QRect plot = trendLayout(font(), rect()).plot;
        const ValueScale shown = shownValues();
        // The pointer's height in the plot, 0 at the bottom and near 1 at the top. With bottom
        // 200, height 100 and y 150 it is 0.5, which on a scale of 0 to 400 makes 200 the value to
        // zoom about.
        const double share = std::clamp(double(plot.bottom() - at.y()) / std::max(1, plot.height()), 0.0, 1.0);
        m_viewport.zoomValues({shown.low, shown.high}, shown.low + share * (shown.high - shown.low), factor);
    } else {
        m_viewport.zoom(m_ring, columnCount(), columnAt(at.x()), factor);
    }
    // The wheel may turn before any mouse move has set the cursor.
    m_cursorX = at.x();
    repaintPlot();
}

void TrendView::leaveEvent(QEvent *event)
{
    // With the mouse gone, the next picture has neither cursor line nor readout.
    m_cursorX.reset();
    repaintPlot();
    QWidget::leaveEvent(event);
}

// Creates the view as a child of PictureShow, which deletes it with its other children; the caller
// gets a pointer it does not own. The view stays hidden until the query reports a first reading.
TrendView *attachTrend(QWidget *PictureShow, MeasurementQuery &query, Prompter &prompter,
                       TrendView::HandlerRunner runHandler)
{
    auto *view = new TrendView(prompter, std::move(runHandler), PictureShow);
    view->setGeometry(kPlace);
    // A view deleted before the query (the benchmark removes one) is no longer called.
    const QPointer<TrendView> guard(view);
    query.setListener({[guard] {
                           if (guard)
                               guard->querySent();
                       },
                       [guard](std::uint8_t station, std::uint16_t lux) {
                           if (guard)
                               guard->reading(station, lux);
                       }});
    return view;
}
