#include "cli/cli_main.h"

#include <QCoreApplication>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_LINUX
    // A scan waits a few milliseconds for each station's first byte: each wait woken as set,
    // not up to the 50 us later that Linux allows itself by default.
    prctl(PR_SET_TIMERSLACK, 1UL);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv4730-cli"));
    return runCli(QCoreApplication::arguments());
}
