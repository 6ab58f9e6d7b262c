#include "link_directory.h"

#include "pty_link.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string configHome()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return xdg;
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.config";
}

} // namespace

std::string defaultLinkDirectory()
{
    const std::string program = programDirectory();
    std::error_code error;
    // KV4730_INSTALL_MARKER is the marker's path relative to the install's bin directory.
    if (!std::filesystem::is_regular_file(program + "/" KV4730_INSTALL_MARKER, error))
        return program;
    const std::string dir = configHome() + "/kv4730-tool";
    std::filesystem::create_directories(dir, error);
    return dir;
}
