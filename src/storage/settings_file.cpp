#include "storage/settings_file.h"

#include "storage/file_replacement.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    // Without a directory there is no file: never "/comm.set" or one relative to wherever the
    // program was started.
    if (programDir.isEmpty())
        return {};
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

} // namespace

bool writeSettingsFile(const QString &path, std::int16_t commNum, std::int16_t commRate, QString *error)
{
    const QByteArray content = settingsLine(commNum, commRate);

    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    if (path.isEmpty())
        return fail(QStringLiteral("no settings directory"));
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot make the directory %1").arg(dir));

    // A fixed name that only this program makes: what a killed save leaves is recognised by the
    // name alone, and no copy the operator keeps beside comm.set can be taken for it.
    return replaceFileThrough(path, QStringLiteral(".comm.set.saving"), content, error);
}
