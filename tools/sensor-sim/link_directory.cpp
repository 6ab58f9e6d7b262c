#include "link_directory.h"

#include "pty_link.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// The base-directory rules take only absolute paths; a relative one would make the link's place
// depend on the working directory.
std::string absoluteVariable(const char *name)
{
    const char *value = std::getenv(name);
    if (!value || *value != '/')
        return {};
    std::string path = std::filesystem::path(value).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string variableProblem(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return std::string(name) + " is not set";
    if (!*value)
        return std::string(name) + " is empty";
    return std::string(name) + " is not an absolute path (" + value + ")";
}

std::string configHome()
{
    if (std::string xdg = absoluteVariable("XDG_CONFIG_HOME"); !xdg.empty())
        return xdg;
    if (const std::string home = absoluteVariable("HOME"); !home.empty())
        return home == "/" ? "/.config" : home + "/.config";
    return {};
}

} // namespace

LinkDirectory defaultLinkDirectory()
{
    const std::string program = programDirectory();
    std::error_code error;
    // KV4730_INSTALL_MARKER is the marker's path relative to the install's bin directory.
    if (!std::filesystem::is_regular_file(program + "/" KV4730_INSTALL_MARKER, error))
        return {program, {}};
    const std::string config = configHome();
    if (config.empty())
        return {{}, variableProblem("HOME") + ", and " + variableProblem("XDG_CONFIG_HOME")};
    const std::string dir = config + "/kv4730-tool";
    std::filesystem::create_directories(dir, error);
    return {dir, {}};
}
