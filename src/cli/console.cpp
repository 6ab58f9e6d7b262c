#include "cli/console.h"

#include "cli/exit_codes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The system's reason for the first write to standard output that failed; 0 while none did.
int g_outError = 0;

#ifdef Q_OS_WIN
// A Windows console shows UTF-8 bytes in its own code page, not as UTF-8: it is given the text
// itself. Pipes and files get UTF-8 as everywhere else.
HANDLE consoleOf(std::FILE *stream)
{
    HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

bool writeText(std::FILE *stream, const QString &text)
{
    errno = 0;
    if (HANDLE console = consoleOf(stream)) {
        std::fflush(stream);
        DWORD written = 0;
        return WriteConsoleW(console, reinterpret_cast<const wchar_t *>(text.utf16()), DWORD(text.size()), &written, nullptr)
            && written == DWORD(text.size());
    }
    const QByteArray bytes = text.toUtf8();
    const bool written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

// A console that takes no escape sequences (and the one Windows gives a program need not):
// the progress text is overwritten with blanks, as long as the last one shown.
qsizetype g_progressShown = 0;
#endif

bool writeLine(std::FILE *stream, const QString &line)
{
#ifdef Q_OS_WIN
    return writeText(stream, line + u'\n');
#else
    const QByteArray bytes = line.toUtf8() + '\n';
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
#endif
}

bool noteOutResult(bool written)
{
    if (!written && g_outError == 0)
        g_outError = errno != 0 ? errno : EIO;
    return written;
}

} // namespace

bool printOut(const QString &line)
{
    if (g_outError != 0)
        return false;
    return noteOutResult(writeLine(stdout, line));
}

bool finishOut()
{
    if (g_outError != 0)
        return false;
    errno = 0;
    return noteOutResult(std::fflush(stdout) == 0 && !std::ferror(stdout));
}

int reportOutputFailure()
{
    printErr(QStringLiteral("kv4730-cli: cannot write to standard output: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(g_outError != 0 ? g_outError : EIO))));
    return ExitOutput;
}

void printErr(const QString &line)
{
    // Nowhere is left to tell of a failure here; standard output's results are what count.
    writeLine(stderr, line);
}

bool errIsTerminal()
{
#ifdef Q_OS_WIN
    // isatty() is true for NUL as well: only a console has a console mode.
    return consoleOf(stderr) != nullptr;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

#ifdef Q_OS_WIN
void printProgress(const QString &text)
{
    const qsizetype blanks = std::max<qsizetype>(g_progressShown - text.size(), 0);
    writeText(stderr, u'\r' + text + QString(blanks, u' '));
    g_progressShown = text.size();
}

void clearProgress()
{
    writeText(stderr, u'\r' + QString(g_progressShown, u' ') + u'\r');
    g_progressShown = 0;
}
#else
void printProgress(const QString &text)
{
    // Carriage return, the text, then erase to the end of the line.
    const QByteArray bytes = '\r' + text.toUtf8() + "\x1b[K";
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void clearProgress()
{
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
}
#endif
