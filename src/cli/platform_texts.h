#pragma once

// The places, ports and stop keys of the system the help is read on. Windows names its serial
// ports COMn itself; on Linux a COMn is a link kept where comm.set lives.
#ifdef Q_OS_WIN
inline constexpr const char *SettingsPlaces =
    "Without --port and --baud the window's comm.set gives them: beside the program, or in\n"
    "%APPDATA%\\kv4730-tool when installed.";
inline constexpr const char *PortHelp = "COMn (COM1, COM2 ..., as the Device Manager lists them) or a port name.";
inline constexpr const char *StopKeys = "Ctrl-C (or Ctrl-Break)";
inline constexpr const char *LatencyHelp =
    "A USB adapter that keeps its latency timer (the port's settings in the Device Manager)\n"
    "needs --adapter-latency for a scan to wait long enough.";
inline constexpr const char *AdapterLatencyDefault = "16, a USB adapter's usual latency timer, which Windows does not show";
#else
inline constexpr const char *SettingsPlaces =
    "Without --port and --baud the window's comm.set gives them: beside the program, or in\n"
    "~/.config/kv4730-tool when installed; COMn links are looked up in the same place.";
inline constexpr const char *PortHelp = "COMn (the COMn link where comm.set lives, else /dev/ttyS<n-1>) or a device path.";
inline constexpr const char *StopKeys = "Ctrl-C (or SIGTERM, SIGHUP)";
inline constexpr const char *LatencyHelp =
    "On Linux the driver is asked for low latency when the line is opened (-v says whether it\n"
    "was granted); a USB adapter that keeps its latency timer needs --adapter-latency for a scan\n"
    "to wait long enough.";
inline constexpr const char *AdapterLatencyDefault =
    "its latency_timer where the driver shows one; 1 once low latency was granted; 16 for another USB adapter; 0 "
    "for a built-in UART or a pseudo-terminal";
#endif
