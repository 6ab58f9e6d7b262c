#include "cli/stop_request.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <iterator>

namespace {

volatile std::sig_atomic_t g_stop = 0;
// A terminal's hang-up, an operator's kill and Ctrl-C alike end the loop with its summary.
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old[std::size(StopSignals)] {};

void onSignal(int)
{
    g_stop = 1;
}

} // namespace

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
        const timespec pause{time_t(remainingNs / 1'000'000'000), long(remainingNs % 1'000'000'000)};
        nanosleep(&pause, nullptr);
    }
}
