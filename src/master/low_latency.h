#pragma once

#include <QString>

// A USB serial adapter holds what it receives until its latency timer runs out (16 ms by
// default on FTDI chips) and so delays every reply's first byte. Linux drivers that can
// shorten it do so when the line is put in low-latency mode (TIOCSSERIAL, ASYNC_LOW_LATENCY);
// a pseudo-terminal or a driver without the request refuses it, and the line works as it is.
struct LowLatency
{
    bool asked = false;   // the system has the request at all (Linux); without it, nothing to say
    bool granted = false;
    bool setHere = false; // the line was not in low-latency mode before: restoreLatency puts it back
    QString detail;       // why not, in the system's words, when refused
};

LowLatency requestLowLatency(int fd);
// Leaves the driver as it was found: low latency is the program's need, not the next one's.
void restoreLatency(int fd, const LowLatency &low);
