#include "app/trend_csv.h"

#include "serial/local_time.h"
#include "app/trend_ring.h"

#include <QSaveFile>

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
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QByteArray content = trendCsv(ring);
    QSaveFile file(path);
    // Unbuffered, so that write() itself meets a full disk: Qt 6.4's commit() would not notice
    // bytes its buffer failed to write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    const qint64 written = file.write(content);
    if (written != content.size()) {
        const QString reason = written < 0 ? file.errorString()
                                           : QStringLiteral("only %1 of %2 bytes written").arg(written).arg(content.size());
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
