/*
 * Turns milliseconds since the epoch into local time text, with or without the UTC offset, as the
 * style asks.
 */
#include "cli/reading_time.h"

#include "modbus/local_time.h"

#include <QDateTime>

QString readingTime(qint64 msSinceEpoch, TimeStyle style)
{
    if (style == TimeStyle::Rfc3339)
        return QString::fromStdString(localIsoTime(msSinceEpoch));
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
