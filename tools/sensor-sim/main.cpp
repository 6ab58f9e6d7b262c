#include "frame_log.h"
#include "link_directory.h"
#include "options.h"
#include "pty_link.h"
#include "sensor_loop.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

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

    const std::string dir = options.dir.empty() ? defaultLinkDirectory() : options.dir;
    auto created = PtyLink::create(dir, options.com);
    if (const auto *error = std::get_if<std::string>(&created)) {
        std::fprintf(stderr, "kv4730-sim: %s\n", error->c_str());
        return 1;
    }
    PtyLink &link = *std::get<std::unique_ptr<PtyLink>>(created);

    FrameLog log(stdout);
    if (!link.replacedNote().empty())
        log.message(link.replacedNote());
    log.message("virtual KV4730 sensor at address " + std::to_string(options.address) + " on "
                + link.linkPath() + " -> " + link.slavePath()
                + (options.baud ? ", line timing of " + std::to_string(*options.baud) + " baud"
                                : std::string(", no line timing"))
                + (options.pieces ? ", frames in pieces " + std::to_string(options.pieces->gap.count()) + " ms apart"
                                  : std::string()));

    SensorLoop loop(options, link, log, signalFd);
    const int status = loop.run();
    link.removeLink();
    log.message("link " + link.linkPath() + " removed");
    return status;
}
