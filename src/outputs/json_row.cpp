#include "outputs/json_row.h"

#include "outputs/reading.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A JSON string literal, quotes and escapes included. The keys are written in the order a
// reader of the rows expects (time first), which QJsonObject, sorting them, would not keep;
// the escaping of the texts is left to QJsonDocument.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray jsonRow(const Reading &reading)
{
    QByteArray row = "{\"time\":" + jsonString(reading.time) + ",\"station\":" + QByteArray::number(reading.station);
    if (reading.lux)
        return row + ",\"lux\":" + QByteArray::number(*reading.lux) + '}';
    return row + ",\"lux\":null,\"error\":" + jsonString(reading.error) + '}';
}
