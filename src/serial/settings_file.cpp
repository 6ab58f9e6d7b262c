#include "serial/settings_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <charconv>
#include <limits>

namespace {

// Far more than the longest valid line ("-32768,-32768\r\n" with some blanks); a file longer
// than this is not a settings file, and reading stops there.
constexpr qint64 ReadCap = 4096;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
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
    const std::optional<std::int16_t> commNum = line.number();
    if (!commNum || !line.take(','))
        return std::nullopt;
    const std::optional<std::int16_t> commRate = line.number();
    if (!commRate)
        return std::nullopt;
    line.take('\r');
    line.take('\n');
    if (!line.atEnd())
        return std::nullopt;
    return StoredSettings{*commNum, *commRate};
}

bool writeSettingsFile(const QString &path, std::int16_t commNum, std::int16_t commRate, QString *error)
{
    const QByteArray content = QByteArray::number(commNum) + ',' + QByteArray::number(commRate) + "\r\n";

    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot make the directory %1").arg(dir));

    QSaveFile file(path);
    // Unbuffered, so that write() itself meets the disk's refusal: Qt 6.4's commit() does not
    // notice bytes that its buffer failed to write (a full disk), and would install a torn file.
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
