#include "app/trend_csv.h"

#include "app/trend_ring.h"
#include "serial/local_time.h"
#include "serial/whole_file.h"

QByteArray trendCsv(const TrendRing &ring)
{
    QByteArray text = QByteArrayLiteral("time,station,lux\r\n");
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const TrendEntry &e = ring.at(i);
        if (e.kind == TrendEntry::Gap)
            continue;
        text += localIsoTime(e.atMs).toLatin1() + ',' + QByteArray::number(e.station) + ','
            + QByteArray::number(e.lux) + "\r\n";
    }
    return text;
}

bool writeTrendCsv(const QString &path, const TrendRing &ring, QString *error)
{
    return replaceFileWhole(path, trendCsv(ring), error);
}
