#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with content, whole and atomically: a crash, a kill or a full disk
// leaves the old file (or none), never a torn one, and a true result means the new file and its
// name are on disk. On failure returns false with a reason in *error (when given).
bool replaceFileWhole(const QString &path, const QByteArray &content, QString *error = nullptr);
