#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces the file at path with content, whole and atomically: a crash, a kill or a full disk
// leaves the old file (or none), never a torn one, and a true result means the new file and its
// name are on disk. On failure returns false with a reason in *error (when given).
bool replaceFileWhole(const QString &path, const QByteArray &content, QString *error = nullptr);

// The same, with the content handed over in parts: produce calls write for each part as it is
// made, and the part goes to the new file at once, so that the memory taken is one part's,
// whatever the file's size. write returns false once a write failed, and produce then returns
// false too (as it does to give up): the old file stays.
using FilePartWriter = std::function<bool(const char *data, qint64 size)>;
bool replaceFileInParts(const QString &path, const std::function<bool(const FilePartWriter &write)> &produce,
                        QString *error = nullptr);

// The same, through a temporary file under the one name temporaryName in the directory of the
// file replaced, so that what an interrupted replacement leaves behind can be told from every
// other file there by its name alone: a later replacement removes exactly that name, when it is
// a plain file, and touches nothing else. Anything else under that name (a directory, a link, a
// FIFO) is not this program's: the replacement is refused, naming it.
//
// When path is a link, the link stays and the file it leads to is replaced, as QSaveFile does;
// the temporary file is then made beside that file. The file's permission bits are kept. Two
// replacements in one directory at once (two windows saving) are kept apart by an flock on the
// directory: the second is refused rather than let the two share the temporary name.
bool replaceFileThrough(const QString &path, const QString &temporaryName, const QByteArray &content,
                        QString *error = nullptr);
