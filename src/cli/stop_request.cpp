#include "cli/stop_request.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <iterator>

#ifdef Q_OS_WIN
#include <windows.h>

#include <atomic>
#endif

namespace {

#ifdef Q_OS_WIN
// The console calls its control handlers on a thread of its own.
std::atomic<int> g_stop = 0;

BOOL WINAPI onConsoleControl(DWORD event)
{
    // Ctrl-C and Ctrl-Break; a closed console or a logoff ends the process whatever the
    // handler says, so those are left to the default handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    g_stop = 1;
    return TRUE;
}
#else
volatile std::sig_atomic_t g_stop = 0;
// A terminal's hang-up, an operator's kill and Ctrl-C alike end the loop with its summary.
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old[std::size(StopSignals)] {};

void onSignal(int)
{
    g_stop = 1;
}
#endif

} // namespace

#ifdef Q_OS_WIN
StopRequest::StopRequest()
{
    g_stop = 0;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopRequest::~StopRequest()
{
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
}
#else
StopRequest::StopRequest()
{
    g_stop = 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a sleep is cut short by the signal.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < std::size(StopSignals); ++i)
        sigaction(StopSignals[i], &action, &g_old[i]);
}

StopRequest::~StopRequest()
{
    for (std::size_t i = 0; i < std::size(StopSignals); ++i)
        sigaction(StopSignals[i], &g_old[i], nullptr);
}
#endif

bool StopRequest::requested() const
{
    return g_stop != 0;
}

void StopRequest::sleepMs(qint64 ms) const
{
    // A wake-up time already past; QDeadlineTimer would take a negative time as "never".
    if (ms <= 0)
        return;
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!requested()) {
        // In slices: a signal that falls just before a slice begins waits for its end at most.
        const qint64 remainingNs = std::min<qint64>(deadline.remainingTimeNSecs(), 50'000'000);
        if (remainingNs <= 0)
            return;
#ifdef Q_OS_WIN
        // The control handler's thread sets the flag; the slice ends on its own.
        Sleep(DWORD((remainingNs + 999'999) / 1'000'000));
#else
        const timespec pause{time_t(remainingNs / 1'000'000'000), long(remainingNs % 1'000'000'000)};
        nanosleep(&pause, nullptr);
#endif
    }
}
