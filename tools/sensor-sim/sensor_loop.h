#pragma once

#include "frame_assembler.h"
#include "frame_log.h"
#include "line_noise.h"
#include "options.h"
#include "pty_link.h"
#include "sensor_bus.h"
#include "transmitter.h"

#include <optional>
#include <string>

// The bus's one thread: waits on the line, the stop signals and its own deadlines (end of a
// frame, the next byte to send, the next upload) and serves whichever comes first. It puts what
// the sensors send on the line with the line's own faults: noise, bursts, and the garbage a
// master makes of a rate it does not listen at.
class SensorLoop
{
public:
    SensorLoop(const Options &options, PtyLink &link, FrameLog &log, int signalFd);

    // Runs until a stop signal; returns the exit status.
    int run();

private:
    std::optional<Clock::time_point> nextDeadline(Clock::time_point now) const;
    // unheard: what waited in the line's buffer before the sensor saw the line opened.
    void readLine(Clock::time_point now, bool unheard = false);
    void serveFrames(Clock::time_point now);
    void upload(Clock::time_point now);
    // unasked: an upload, which waits for the line to fall silent.
    void send(SensorBus::Outgoing out, Clock::time_point now, bool unasked = false);
    void echo(std::span<const std::uint8_t> bytes, Clock::time_point now);
    std::optional<int> masterBaud() const;
    void logSummary();
    void write(std::span<const std::uint8_t> bytes);
    void peerClosed();

    const Options &m_options;
    PtyLink &m_link;
    FrameLog &m_log;
    int m_signalFd;
    SensorBus m_bus;
    std::optional<LineNoise> m_noise;
    FrameAssembler m_assembler;
    Transmitter m_transmitter;
    bool m_peerPresent = false;
    std::optional<int> m_receivedAt; // the master's rate when the last bytes came in
    long m_framesInPieces = 0;
    long m_echoes = 0;
};
