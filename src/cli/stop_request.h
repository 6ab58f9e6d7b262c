#pragma once

#include <QtGlobal>

// SIGINT, SIGTERM and SIGHUP, while one of these lives, ask the running loop to end instead of
// ending the process, so that it can finish its exchange and print its summary. In a Windows
// console, Ctrl-C and Ctrl-Break do.
class StopRequest
{
public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest &) = delete;
    StopRequest &operator=(const StopRequest &) = delete;

    bool requested() const;
    // Sleeps up to ms, returning early once a stop is requested.
    void sleepMs(qint64 ms) const;
};
