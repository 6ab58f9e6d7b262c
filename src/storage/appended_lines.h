#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file that lines are added to one at a time, each on disk before the next is made, so that
// a crash or a cut power loses at most the line being written. What the file held is kept as
// it is; a last line cut short by an earlier crash stays whole and apart, as the new lines
// start on a line of their own.
class AppendedLines
{
public:
    // Opens path (made when missing) for appending; false with the reason in *error.
    bool open(const QString &path, QString *error);
    // line without its line break; false with the reason once the file refused it.
    bool append(const QByteArray &line, QString *error);

private:
    QFile m_file;
    bool m_needsBreak = false;
};
