#include "serial/settings_file.h"

#include "serial/whole_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <limits>
#include <string_view>

namespace {

// Far more than the longest valid line ("-32768,-32768\r\n" with some blanks); a file longer
// than this is not a settings file, and reading stops there.
constexpr qint64 ReadCap = 4096;

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

class LineReader
{
public:
    explicit LineReader(const QByteArray &text)
        : m_at(text.constData())
        , m_end(text.constData() + text.size())
    {
    }

    void skipBlanks()
    {
        while (m_at != m_end && isBlank(*m_at))
            ++m_at;
    }

    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool take(std::string_view text)
    {
        if (std::string_view(m_at, std::size_t(m_end - m_at)).substr(0, text.size()) != text)
            return false;
        m_at += text.size();
        return true;
    }

    // What an editor leaves after the line: blanks, and lines that hold nothing else.
    void skipBlankLines()
    {
        while (m_at != m_end && (isBlank(*m_at) || isLineEnd(*m_at)))
            ++m_at;
    }

    // Optional minus sign and decimal digits; false when out of the 16-bit signed range.
    std::optional<std::int16_t> number()
    {
        skipBlanks();
        // from_chars would accept neither '+' nor blanks, and stops at the first non-digit.
        std::int16_t value = 0;
        const auto [next, ec] = std::from_chars(m_at, m_end, value, 10);
        if (ec != std::errc{})
            return std::nullopt;
        m_at = next;
        skipBlanks();
        return value;
    }

    bool atEnd() const { return m_at == m_end; }

private:
    const char *m_at;
    const char *m_end;
};

} // namespace

QString settingsFilePath(const QString &programDir)
{
    return programDir + QStringLiteral("/comm.set");
}

std::optional<StoredSettings> readSettingsFile(const QString &path)
{
    // A FIFO or a device under that name would block or never end: only a plain file is read.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(ReadCap + 1);
    if (text.size() > ReadCap)
        return std::nullopt;

    LineReader line(text);
    // Editors on Windows often save UTF-8 with a byte-order mark.
    line.take(std::string_view(Utf8Bom));
    const std::optional<std::int16_t> commNum = line.number();
    if (!commNum || !line.take(','))
        return std::nullopt;
    const std::optional<std::int16_t> commRate = line.number();
    if (!commRate)
        return std::nullopt;
    line.skipBlankLines();
    if (!line.atEnd())
        return std::nullopt;
    return StoredSettings{*commNum, *commRate};
}

namespace {

QByteArray settingsLine(std::int16_t commNum, std::int16_t commRate)
{
    return QByteArray::number(commNum) + ',' + QByteArray::number(commRate) + "\r\n";
}

// QSaveFile writes into a temporary file named after the target, a dot and six random letters
// (QTemporaryFile's template), which has a name in the directory at the latest just before the
// rename. A save killed in between leaves it behind, holding nothing yet or exactly one line
// as settingsLine() makes it. A file is taken for such a leftover only when its name and its
// content both say so, so that a copy the operator keeps as "comm.set.backup" stays; and only
// a plain file (the listing below holds no links or directories): those are never ours.
bool isSaveLeftover(const QFileInfo &candidate, const QRegularExpression &name)
{
    if (!name.match(candidate.fileName()).hasMatch())
        return false;
    constexpr qint64 LongestLine = 15; // "-32768,-32768\r\n"
    if (candidate.size() > LongestLine)
        return false;
    QFile file(candidate.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression line(QStringLiteral("\\A(-?[0-9]{1,5},-?[0-9]{1,5}\r\n)?\\z"));
    return line.match(QString::fromLatin1(file.read(LongestLine + 1))).hasMatch();
}

void removeSaveLeftovers(const QString &path)
{
    const QFileInfo target(path);
    const QRegularExpression name(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.[A-Za-z]{6}")));
    const QFileInfoList candidates = target.absoluteDir().entryInfoList(
        {target.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &candidate : candidates) {
        if (isSaveLeftover(candidate, name))
            QFile::remove(candidate.filePath());
    }
}

} // namespace

bool writeSettingsFile(const QString &path, std::int16_t commNum, std::int16_t commRate, QString *error)
{
    const QByteArray content = settingsLine(commNum, commRate);

    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot make the directory %1").arg(dir));

    removeSaveLeftovers(path);
    return replaceFileWhole(path, content, error);
}
