#include "cli/console.h"

#include "cli/exit_codes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The system's reason for the first write to standard output that failed; 0 while none did.
int g_outError = 0;

bool writeLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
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
    return ::isatty(STDERR_FILENO) == 1;
}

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
