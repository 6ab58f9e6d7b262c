#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The whole content of the file at path, or "<missing>" when it cannot be read: a comparison
// with expected bytes then names the missing file instead of passing on an empty one.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
