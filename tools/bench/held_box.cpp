// What a stream of bytes that came while a message box was open costs the window once the box
// closes: the box is a refusal (station "abc", then "单次"), and while it is open the far end
// of a pseudo-terminal streams bytes into the window's port at full speed. The reference is the
// same box on a silent line.

#include "bench_window.h"
#include "figures.h"
#include "sections.h"

#include "ui_mainwindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

struct HeldBox
{
    qint64 streamed = 0;       // bytes the line took while the box was open
    double firstAnswerMs = 0;  // box closed -> the window's next event handled
    double peakGrowthMiB = 0;  // VmHWM after that answer less VmRSS before the box
    qsizetype shown = 0;       // txtState's characters after the replay
};

// A pseudo-terminal whose far end the bench holds; the window opens the near end as COM4.
struct Line
{
    Line()
    {
        char name[256] = {};
        if (::openpty(&far, &near, name, nullptr, nullptr) != 0)
            return;
        path = QString::fromLocal8Bit(name);
        termios raw{};
        ::tcgetattr(near, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(near, TCSANOW, &raw);
        ::fcntl(far, F_SETFL, ::fcntl(far, F_GETFL) | O_NONBLOCK);
    }
    ~Line()
    {
        ::close(far);
        ::close(near);
    }

    // Writes total bytes, every byte value in turn, as fast as the window's side takes them,
    // running the event loop meanwhile; returns once the window's side holds none unread.
    qint64 stream(qint64 total)
    {
        QByteArray block(65536, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i);
        qint64 sent = 0;
        QEventLoop loop;
        QSocketNotifier writable(far, QSocketNotifier::Write);
        QTimer drained;
        QObject::connect(&drained, &QTimer::timeout, &loop, [&] {
            int unread = 0;
            if (::ioctl(near, FIONREAD, &unread) != 0 || unread == 0)
                loop.quit();
        });
        QObject::connect(&writable, &QSocketNotifier::activated, &loop, [&] {
            while (sent < total) {
                const ssize_t n = ::write(far, block.constData(), size_t(std::min<qint64>(block.size(), total - sent)));
                if (n > 0)
                    sent += n;
                else if (n < 0 && errno == EAGAIN)
                    return;
                else if (!(n < 0 && errno == EINTR))
                    break;
            }
            writable.setEnabled(false);
            drained.start(1);
        });
        loop.exec();
        return sent;
    }

    int far = -1;
    int near = -1;
    QString path;
};

bool holdBox(qint64 bytes, HeldBox *figures, QString *error)
{
    QTemporaryDir dir;
    Line line;
    if (line.path.isEmpty() || !QFile::link(line.path, dir.filePath(QStringLiteral("COM4")))) {
        *error = QStringLiteral("no pseudo-terminal linked as COM4");
        return false;
    }
    const std::unique_ptr<BenchWindow> bench = startBenchWindow(dir.path(), error);
    if (!bench)
        return false;
    bench->window.show();
    Ui::frmMain &ui = bench->window.ui();

    QEventLoop loop;
    bench->boxes.whileOpen = [&] {
        // VmHWM starts again from the present resident set (Linux 4.0 and later).
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (clearRefs.open(QIODevice::WriteOnly))
            clearRefs.write("5");
        const long before = statusKiB("VmRSS");
        figures->streamed = line.stream(bytes);
        QElapsedTimer sinceClosed;
        sinceClosed.start();
        QTimer::singleShot(0, &loop, [&loop, figures, before, sinceClosed] {
            figures->firstAnswerMs = double(sinceClosed.nsecsElapsed()) / 1e6;
            figures->peakGrowthMiB = double(statusKiB("VmHWM") - before) / 1024.0;
            loop.quit();
        });
    };
    // The window's first layout and paint belong to neither figure.
    QCoreApplication::processEvents();
    ui.txtStationID->setText(QStringLiteral("abc"));
    QTimer::singleShot(0, ui.comDoOnce, &QAbstractButton::click);
    loop.exec();
    figures->shown = ui.txtState->toPlainText().size();
    return true;
}

} // namespace

int runHeldBox(const Options &options)
{
    const qint64 bytes = qint64(options.streamMiB) * 1024 * 1024;
    HeldBox warmUp, silent, flood;
    QString error;
    // The first box loads what every window of the process shares (fonts, glyph caches).
    if (!holdBox(0, &warmUp, &error) || !holdBox(0, &silent, &error) || !holdBox(bytes, &flood, &error))
        return failed("held box", error);
    if (flood.streamed < bytes) {
        std::fprintf(stderr, "kv4730-bench: held box: the line took %lld of %lld bytes\n",
                     static_cast<long long>(flood.streamed), static_cast<long long>(bytes));
        return 1;
    }
    std::printf("held-box: a refusal box (station \"abc\", then 单次) held open while a pseudo-terminal streams\n"
                "  %d MiB at full speed into the window's port; measured from the box closing\n",
                options.streamMiB);
    std::printf("  %-36s %13s %13s %13s\n", "", "silent line", "stream", "goal");
    std::printf("  %-36s %10.2f ms  %10.2f ms  %11s\n", "box closed -> first answer", silent.firstAnswerMs,
                flood.firstAnswerMs, "< 500 ms");
    std::printf("  %-36s %9.1f MiB  %9.1f MiB  %11s\n", "peak RSS growth (VmHWM)", silent.peakGrowthMiB,
                flood.peakGrowthMiB, "< 10 MB");
    std::printf("  txtState shows %lld characters after the replay (silent line: %lld)\n",
                static_cast<long long>(flood.shown), static_cast<long long>(silent.shown));
    return 0;
}
