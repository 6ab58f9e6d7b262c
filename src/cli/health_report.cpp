/*
 * Renders the outcome counts and timings of each station as a text table or as JSON, and writes
 * such JSON to a path. Both renderings go through the same list of outcome names, so an entry
 * added there appears in both. The output object must be opened before it is written: opening
 * chooses between a file replaced as a whole and a direct handle for pipes and devices, and
 * writing finishes whichever was chosen.
 */
#include "cli/health_report.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#ifdef Q_OS_UNIX
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString ms(qint64 ns)
{
    // Nanoseconds to milliseconds with one decimal: 1234567 becomes 1.2.
    return QString::number(double(ns) / 1e6, 'f', 1);
}

// The integer division cuts off the rest instead of rounding: 1234999 ns gives 1234 µs, hence
// 1.234.
double msValue(qint64 ns)
{
    // To the microsecond: more than any line's timing can tell.
    return double(ns / 1000) / 1000.0;
}

QJsonValue timesJson(const ReplyTimeStats &t)
{
    // With no samples the result is null, which a reader can tell apart from a measured time of 0.
    if (t.count() == 0)
        return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("min"), msValue(t.minimumNs())},
        {QStringLiteral("median"), msValue(t.percentileNs(0.5))},
        {QStringLiteral("p95"), msValue(t.percentileNs(0.95))},
        {QStringLiteral("max"), msValue(t.maximumNs())},
    };
}

// A count's column: as wide as its word, and never narrower than a count of eight digits.
int columnWidth(const OutcomeName &name)
{
    return std::max(8, int(std::strlen(name.word)));
}

} // namespace

QStringList healthTable(const BusHealth &health, const std::optional<LineErrorCounts> &lineErrors, bool silentInOneLine)
{
    QStringList lines;
    QString heading = QStringLiteral("station     sent");
    // Heading and rows take their widths from the same function, which keeps each count under its
    // word.
    for (const OutcomeName &name : OutcomeNames)
        heading += QStringLiteral(" %1").arg(QLatin1String(name.word), columnWidth(name));
    lines << heading + QStringLiteral(" late-bytes   echoes   turnaround ms min / median / max   reply ms min / median / p95 / max");
    qint64 silentStations = 0, silentRequests = 0;
    for (const auto &[station, h] : health.stations()) {
        // Folds a station away when its unanswered attempts equal those sent and no late bytes
        // were dropped; this also holds for a station with nothing sent. Late bytes keep the row
        // visible, since something did arrive. Echoes are not looked at, so those of a folded
        // station do not show.
        if (silentInOneLine && h.outcomes[AttemptOutcome::NoReply] == h.outcomes.sent() && h.droppedLateBytes == 0) {
            ++silentStations;
            silentRequests += h.outcomes.sent();
            continue;
        }
        const ReplyTimeStats &t = h.replyTimes;
        const QString times = t.count() == 0
            ? QStringLiteral("-")
            : QStringLiteral("%1 / %2 / %3 / %4").arg(ms(t.minimumNs()), ms(t.percentileNs(0.5)), ms(t.percentileNs(0.95)), ms(t.maximumNs()));
        const ReplyTimeStats &u = h.turnarounds;
        const QString turnarounds = u.count() == 0
            ? QStringLiteral("-")
            : QStringLiteral("%1 / %2 / %3").arg(ms(u.minimumNs()), ms(u.percentileNs(0.5)), ms(u.maximumNs()));
        // Widths 7 and 8 with a space between make 16 characters, the length of the heading's
        // opening text.
        QString row = QStringLiteral("%1 %2").arg(station, 7).arg(h.outcomes.sent(), 8);
        for (const OutcomeName &name : OutcomeNames)
            row += QStringLiteral(" %1").arg(h.outcomes[name.outcome], columnWidth(name));
        // The width of -32 pads on the right to the length of "turnaround ms min / median / max",
        // so the reply times begin under their own heading.
        lines << row + QStringLiteral(" %1 %2   %3   %4").arg(h.droppedLateBytes, 10).arg(h.echoes, 8).arg(turnarounds, -32).arg(times);
    }
    // Three silent stations with four requests each give "3 other stations: no reply to any of 12
    // requests".
    if (silentStations > 0)
        lines << QStringLiteral("%1 other station%2: no reply to any of %3 request%4")
                     .arg(silentStations).arg(silentStations == 1 ? "" : "s").arg(silentRequests).arg(silentRequests == 1 ? "" : "s");
    // Missing counters are reported as not counted, because zeros would claim a line without
    // errors.
    if (lineErrors)
        lines << QStringLiteral("line errors: framing %1, parity %2, overrun %3, break %4")
                     .arg(lineErrors->framing).arg(lineErrors->parity).arg(lineErrors->overrun).arg(lineErrors->breaks);
    else
        lines << QStringLiteral("line errors: not counted by this line's driver");
    return lines;
}

QByteArray healthJson(const BusHealth &health, const std::optional<LineErrorCounts> &lineErrors)
{
    QJsonArray stations;
    // Each station gets its own object here; silent ones are not folded as they can be in the
    // table.
    for (const auto &[station, h] : health.stations()) {
        QJsonObject row{
            {QStringLiteral("station"), station},
            {QStringLiteral("sent"), h.outcomes.sent()},
            {QStringLiteral("dropped_late_bytes"), h.droppedLateBytes},
            {QStringLiteral("echoes"), h.echoes},
            {QStringLiteral("turnaround_ms"), timesJson(h.turnarounds)},
            {QStringLiteral("reply_ms"), timesJson(h.replyTimes)},
        };
        // These keys share the object with the fixed ones above, so an outcome key named like one
        // of them, such as sent, would overwrite it.
        for (const OutcomeName &name : OutcomeNames)
            row.insert(QLatin1String(name.jsonKey), h.outcomes[name.outcome]);
        stations.append(row);
    }
    QJsonObject root{{QStringLiteral("stations"), stations}};
    if (lineErrors)
        root.insert(QStringLiteral("line_errors"), QJsonObject{
                                                       {QStringLiteral("framing"), lineErrors->framing},
                                                       {QStringLiteral("parity"), lineErrors->parity},
                                                       {QStringLiteral("overrun"), lineErrors->overrun},
                                                       {QStringLiteral("break"), lineErrors->breaks},
                                                   });
    else
        root.insert(QStringLiteral("line_errors"), QJsonValue::Null);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

StatsFile::StatsFile(const QString &path) : m_path(path)
{
}

// A QSaveFile destroyed without a commit discards its temporary file, so opening and never writing
// leaves an existing target as it was.
StatsFile::~StatsFile() = default;

bool StatsFile::open(QString *error)
{
    const QFileInfo info(m_path);
    // Caught first, since a directory is not a regular file either and would otherwise take the
    // direct branch below.
    if (info.exists() && info.isDir()) {
        *error = QStringLiteral("--stats-json %1 is a directory").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    // Pipes and devices are written in place: QSaveFile finishes by renaming a temporary file over
    // the path, which would not deliver the data to them.
    if (info.exists() && !info.isFile()) {
        m_direct = std::make_unique<QFile>(m_path);
#ifdef Q_OS_UNIX
        // Opened for writing, a FIFO waits until a reader opens it: the watch would hold,
        // silently, before its first query. Opened without waiting, a FIFO with no reader
        // fails at once (ENXIO); then the end's write may wait for the reader that is there.
        const QByteArray name = QFile::encodeName(m_path);
        int fd = -1;
        // A signal can interrupt the call before it opens anything; that is no failure of the
        // path, so it is tried again.
        do {
            fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            // Saved at once, because the stat call and the building of the message can change
            // errno.
            const int failure = errno;
            struct stat st {};
            // ENXIO can also come from a device file, so the message about a missing reader is
            // used only if the path really is a FIFO.
            const bool noReader = failure == ENXIO && ::stat(name.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
            *error = QStringLiteral("cannot write --stats-json %1: %2").arg(QDir::toNativeSeparators(m_path),
                noReader ? QStringLiteral("no program has the FIFO open for reading")
                         : QString::fromLocal8Bit(std::strerror(failure)));
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // On success the QFile owns the descriptor and closes it; if it cannot take it over, it is
        // closed here.
        if (m_direct->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
#else
        if (m_direct->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return true;
#endif
        *error = QStringLiteral("cannot write --stats-json %1: %2").arg(QDir::toNativeSeparators(m_path), m_direct->errorString());
        return false;
    }
    // Opening creates a temporary file, and the target keeps its former content until the commit
    // in write.
    m_save = std::make_unique<QSaveFile>(m_path);
    if (m_save->open(QIODevice::WriteOnly))
        return true;
    *error = QStringLiteral("cannot write --stats-json %1: %2").arg(QDir::toNativeSeparators(m_path), m_save->errorString());
    return false;
}

// Meant for one call after a successful open: the commit closes the saved file, so a second write
// to it would fail.
bool StatsFile::write(const QByteArray &json, QString *error)
{
    QFileDevice *file = m_save ? static_cast<QFileDevice *>(m_save.get()) : m_direct.get();
    // A short write counts as a failure, and so does having no file at all.
    bool done = file && file->write(json) == json.size();
    // After cancelling, the commit below discards the temporary file, so truncated JSON does not
    // replace the earlier file.
    if (m_save && !done)
        m_save->cancelWriting();
    if (m_save)
        done = m_save->commit() && done;
    else if (m_direct)
        done = m_direct->flush() && done;
    if (!done)
        *error = QStringLiteral("cannot write --stats-json %1: %2")
                     .arg(QDir::toNativeSeparators(m_path), file ? file->errorString() : QStringLiteral("not open"));
    return done;
}
