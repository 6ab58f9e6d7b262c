#include "app/trend_view.h"

#include "app/trend_csv.h"
#include "app/trend_plot.h"
#include "operations/measurement_query.h"
#include "operations/prompter.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace {

// PictureShow is 393 × 337 pixels; the lux row ends at 96. The trend takes the empty part
// below it, inside the sunken frame.
const QRect kPlace(8, 104, 377, 225);

// Readings at 50 ms would repaint the trend 20 times a second. It is repainted when the line
// has moved by about a pixel, but at least once a second and at most four times a second. The
// statistics row stands beside the lux box, so it never lags a reading by more than the
// fastest of these: between pictures of the whole trend it is repainted alone.
constexpr qint64 kFastestRepaintMs = 250;
constexpr qint64 kSlowestRepaintMs = 1000;

} // namespace

TrendView::TrendView(Prompter &prompter, HandlerRunner runHandler, QWidget *parent)
    : QWidget(parent), m_prompter(prompter), m_runHandler(std::move(runHandler))
{
    m_repaint.setSingleShot(true);
    connect(&m_repaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_statisticsRepaint.setSingleShot(true);
    connect(&m_statisticsRepaint, &QTimer::timeout, this, [this] { update(statisticsRow()); });
    // Hidden until the first reading: before it, the observation window shows the lux row alone.
    setVisible(false);
}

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
    if (isHidden()) {
        show();
        return;
    }
    if (!m_repaint.isActive()) {
        const qint64 spanMs = m_ring.newest().atMs - m_ring.at(0).atMs;
        m_repaint.start(int(std::clamp(spanMs / std::max(1, width()), kFastestRepaintMs, kSlowestRepaintMs)));
    }
    if (m_repaint.remainingTime() > kFastestRepaintMs && !m_statisticsRepaint.isActive())
        m_statisticsRepaint.start(int(kFastestRepaintMs));
}

QRect TrendView::statisticsRow() const
{
    return trendStatisticsRow(QFontMetrics(font()), rect());
}

void TrendView::clearTrend()
{
    m_ring.clear();
    m_feed.reset();
    update();
}

bool TrendView::exportCsv(const QString &path)
{
    QString error;
    if (writeTrendCsv(path, m_ring, &error))
        return true;
    m_prompter.message(QStringLiteral("导出CSV失败，原有文件未被改动：\n%1\n%2").arg(QDir::toNativeSeparators(path), error));
    return false;
}

QString TrendView::askSavePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(this, QStringLiteral("导出CSV"), folder, QStringLiteral("CSV (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension still ends up as a .csv file.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(QStringLiteral("kv4730-trend-%1.csv")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void TrendView::exportThroughDialog()
{
    // The dialog runs outside the gate, so that polling goes on while the operator chooses.
    const QString path = m_askPath ? m_askPath() : askSavePath();
    if (path.isEmpty())
        return;
    m_runHandler([this, path] { exportCsv(path); });
}

void TrendView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setFont(font());
    if (statisticsRow().contains(event->rect())) {
        drawTrendStatistics(painter, rect(), m_ring);
        return;
    }
    m_statisticsRepaint.stop();
    const qint64 offsetMs = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
    drawTrend(painter, rect(), m_ring, offsetMs);
}

void TrendView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *clear = menu.addAction(QStringLiteral("清除趋势"));
    QAction *save = menu.addAction(QStringLiteral("导出CSV…"));
    save->setEnabled(!m_ring.isEmpty());
    QAction *chosen = menu.exec(event->globalPos());
    if (chosen == clear)
        m_runHandler([this] { clearTrend(); });
    else if (chosen == save)
        exportThroughDialog();
}

TrendView *attachTrend(QWidget *PictureShow, MeasurementQuery &query, Prompter &prompter,
                       TrendView::HandlerRunner runHandler)
{
    auto *view = new TrendView(prompter, std::move(runHandler), PictureShow);
    view->setGeometry(kPlace);
    // A view deleted before the query is no longer called.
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
