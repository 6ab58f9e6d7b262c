#include "cli/console.h"

#include <cstdio>
#include <unistd.h>

namespace {

void writeLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void printOut(const QString &line)
{
    writeLine(stdout, line);
}

void printErr(const QString &line)
{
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
