#include "pty_link.h"

#include "line_rate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string errorText(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

std::string linkTarget(const std::string &path)
{
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// A link into /dev/pts whose terminal no longer exists is what a virtual sensor that was
// killed outright leaves behind; anything else in the way may be a real adapter's link or
// someone's file, and is left alone.
bool isStaleSensorLink(const std::string &path)
{
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return false;
    if (!linkTarget(path).starts_with("/dev/pts/"))
        return false;
    return stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

} // namespace

std::optional<int> PtyLink::masterBaud() const
{
    // On Linux the terminal settings asked of a pseudo-terminal's master side are those of its
    // slave side, where the master program set its rate; so the slave need not be opened here,
    // which would keep the line from reporting that no one has it open.
    return terminalBaud(m_master);
}

int PtyLink::takeOpenNotices()
{
    char events[4096];
    int count = 0;
    while (m_openWatch >= 0 && read(m_openWatch, events, sizeof events) > 0)
        ++count;
    return count;
}

std::string programDirectory()
{
    const std::string exe = linkTarget("/proc/self/exe");
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash ? slash : 1);
}

PtyLink::PtyLink(int master, std::string slavePath, std::string linkPath)
    : m_master(master), m_slavePath(std::move(slavePath)), m_linkPath(std::move(linkPath))
{
}

std::variant<std::unique_ptr<PtyLink>, std::string> PtyLink::create(const std::string &dir, int com)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0)
        return errorText("cannot open a pseudo-terminal");
    char name[256];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        const std::string error = errorText("cannot set up the pseudo-terminal");
        close(master);
        return error;
    }
    std::unique_ptr<PtyLink> link(new PtyLink(master, name, dir + "/COM" + std::to_string(com)));

    // Raw mode set here stays with the terminal after this descriptor closes, so that bytes a
    // master sends before it sets up the line itself are neither echoed nor translated.
    // The slave side is not kept open: with nobody on it the master reports a hang-up, which
    // is how the sensor knows that no tool is listening.
    if (const int slave = open(name, O_RDWR | O_NOCTTY); slave >= 0) {
        termios tio{};
        if (tcgetattr(slave, &tio) == 0) {
            cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD;
            tcsetattr(slave, TCSANOW, &tio);
        }
        close(slave);
    }

    const std::string &path = link->m_linkPath;
    if (isStaleSensorLink(path)) {
        link->m_replacedNote = "replaced the stale link " + path + " -> " + linkTarget(path);
        unlink(path.c_str());
    }
    if (symlink(name, path.c_str()) != 0) {
        if (errno == EEXIST)
            return path + " already exists and is not a link this program left; not replaced"
                          " (remove it, or choose another --com or --dir)";
        return errorText("cannot make the link " + path);
    }
    link->m_linked = true;
    // Told at once when the slave side is opened, so that a master's first request, sent as
    // soon as it has the line open, is heard when it comes; without the notice the line is
    // looked at every little while.
    link->m_openWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (link->m_openWatch >= 0 && inotify_add_watch(link->m_openWatch, name, IN_OPEN) < 0) {
        close(link->m_openWatch);
        link->m_openWatch = -1;
    }
    return link;
}

void PtyLink::removeLink()
{
    if (m_linked && linkTarget(m_linkPath) == m_slavePath)
        unlink(m_linkPath.c_str());
    m_linked = false;
}

PtyLink::~PtyLink()
{
    removeLink();
    if (m_openWatch >= 0)
        close(m_openWatch);
    close(m_master);
}
