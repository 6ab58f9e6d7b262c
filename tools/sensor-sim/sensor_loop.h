#pragma once

#include "frame_assembler.h"
#include "frame_log.h"
#include "light_model.h"
#include "modbus_slave.h"
#include "options.h"
#include "pty_link.h"
#include "register_map.h"
#include "transmitter.h"

#include <optional>
#include <string>

// The sensor's one thread: waits on the line, the stop signals and its own deadlines (end of
// a frame, the next byte to send, the next upload) and serves whichever comes first.
class SensorLoop
{
public:
    SensorLoop(const Options &options, PtyLink &link, FrameLog &log, int signalFd);

    // Runs until a stop signal; returns the exit status.
    int run();

private:
    std::optional<Clock::time_point> nextDeadline(Clock::time_point now) const;
    void readLine(Clock::time_point now);
    void serveFrames(Clock::time_point now);
    void followUploadSettings(Clock::time_point now);
    void upload(Clock::time_point now);
    void send(Bytes frame, std::string note, Clock::time_point now);
    void write(std::span<const std::uint8_t> bytes);
    void peerClosed();

    const Options &m_options;
    PtyLink &m_link;
    FrameLog &m_log;
    int m_signalFd;
    LightModel m_light;
    RegisterMap m_registers;
    ModbusSlave m_slave;
    FrameAssembler m_assembler;
    Transmitter m_transmitter;
    bool m_peerPresent = false;
    std::uint16_t m_mode;
    std::uint16_t m_interval;
    std::optional<Clock::time_point> m_nextUpload;
    long m_framesInPieces = 0;
};
