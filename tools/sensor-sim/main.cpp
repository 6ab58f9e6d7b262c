#include "frame_log.h"
#include "link_directory.h"
#include "options.h"
#include "pty_link.h"
#include "sensor_loop.h"

#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <vector>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int kPriority = -5;

std::string joined(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string busDescription(const Options &options)
{
    std::vector<std::string> addresses;
    for (const std::uint8_t a : options.busAddresses())
        addresses.push_back(std::to_string(a));
    return "virtual KV4730 bus of " + std::to_string(addresses.size()) + (addresses.size() == 1 ? " sensor" : " sensors")
        + " at " + (addresses.size() == 1 ? "address " : "addresses ") + joined(addresses);
}

std::string faultDescription(const LineFaults &faults)
{
    const auto stations = [](const std::set<std::uint8_t> &set) {
        std::vector<std::string> items;
        for (const std::uint8_t s : set)
            items.push_back(std::to_string(s));
        return joined(items);
    };
    std::vector<std::string> items;
    if (faults.noise) {
        char fraction[32];
        std::snprintf(fraction, sizeof fraction, "%g", *faults.noise);
        items.push_back(std::string("noise in ") + fraction + " of the frames");
    }
    if (!faults.silent.empty())
        items.push_back("silent " + stations(faults.silent));
    for (const auto &[station, ms] : faults.lateMs)
        items.push_back("station " + std::to_string(station) + " late by " + std::to_string(ms) + " ms");
    if (!faults.twins.empty())
        items.push_back("twins at " + stations(faults.twins));
    if (faults.lineBaud)
        items.push_back("sensors speak " + std::to_string(*faults.lineBaud) + " baud");
    if (faults.echo)
        items.push_back("the master's adapter echoes its requests");
    return items.empty() ? std::string() : "; faults: " + joined(items);
}

} // namespace

int main(int argc, char *argv[])
{
    // The log is read live by whoever started the sensor, often through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const auto parsed = parseOptions(argc, argv);
    if (const auto *error = std::get_if<OptionError>(&parsed)) {
        std::fprintf(stderr, "kv4730-sim: %s\n%s", error->message.c_str(), kUsage);
        return 2;
    }
    const Options &options = std::get<Options>(parsed);
    // A sensor keeps its own time whatever else the machine runs: the bus tells two requests
    // apart only by the silence between them, which it can hear only if it wakes when they
    // come. Asked for where the system allows it; the bus runs as it is otherwise.
    setpriority(PRIO_PROCESS, 0, kPriority);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("kv4730-sim " KV4730_VERSION "\n", stdout);
        return 0;
    }

    // The stop signals, including the one asked for at the parent's end, are taken through a
    // descriptor in the wait, so that the link is removed on the way out and never from a
    // handler in the middle of other work. A reader of the log that goes away must not kill
    // the sensor before it has removed its link either.
    const pid_t parent = getppid();
    sigset_t stops;
    sigemptyset(&stops);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, s);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 0; // the parent ended before the request for its end's signal was in place
    const int signalFd = signalfd(-1, &stops, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("kv4730-sim: signalfd");
        return 1;
    }

    std::string dir = options.dir;
    if (dir.empty()) {
        const LinkDirectory found = defaultLinkDirectory();
        if (found.path.empty()) {
            std::fprintf(stderr, "kv4730-sim: no directory for the link, since %s; name one with --dir\n",
                         found.problem.c_str());
            return 1;
        }
        dir = found.path;
    }
    auto created = PtyLink::create(dir, options.com);
    if (const auto *error = std::get_if<std::string>(&created)) {
        std::fprintf(stderr, "kv4730-sim: %s\n", error->c_str());
        return 1;
    }
    PtyLink &link = *std::get<std::unique_ptr<PtyLink>>(created);

    FrameLog log(stdout);
    if (!link.replacedNote().empty())
        log.message(link.replacedNote());
    std::string turnaround = options.turnaroundAllMs ? std::to_string(*options.turnaroundAllMs) + " ms" : "4 ms, 0.5 ms either side";
    for (const auto &[station, ms] : options.turnaroundMs)
        turnaround += ", station " + std::to_string(station) + " " + std::to_string(ms) + " ms";
    const std::string line = " on " + link.linkPath() + " -> " + link.slavePath() + ", turnaround " + turnaround
        + (options.baud ? ", line timing of " + std::to_string(*options.baud) + " baud" : std::string(", no line timing"))
        + (options.pieces ? ", frames in pieces " + std::to_string(options.pieces->gap.count()) + " ms apart"
                          : std::string());
    if (options.isBus())
        log.message(busDescription(options) + line + faultDescription(options.faults));
    else
        log.message("virtual KV4730 sensor at address " + std::to_string(options.address) + line);

    SensorLoop loop(options, link, log, signalFd);
    const int status = loop.run();
    link.removeLink();
    log.message("link " + link.linkPath() + " removed");
    return status;
}
