#include "cli/cli_main.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv4730-cli"));
    return runCli(QCoreApplication::arguments());
}
