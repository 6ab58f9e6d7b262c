#include "app/command_line.h"

#include "app/frame_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

void answerHelpOrVersion(int &argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            return;
        if (argument == "-h" || argument == "-?" || argument == "--help" || argument == "--help-all"
            || argument == "-v" || argument == "--version") {
            QCoreApplication app(argc, argv);
            parseCommandLine(app);
            return;
        }
    }
}

CommandLine parseCommandLine(const QCoreApplication &app)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(KV4730_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KV4730 light sensor tool: Modbus RTU on a serial port."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption logFrames(
        QStringLiteral("log-frames"),
        QStringLiteral("Append every frame sent and received, and every serial event other than a receive, "
                       "to <file>, one line each with a millisecond time."),
        QStringLiteral("file"));
    parser.addOption(logFrames);
    parser.process(app);
    return {parser.value(logFrames)};
}

void startFrameLog(FrameLog &log, const CommandLine &options, CommControl &comm)
{
    if (options.frameLogPath.isEmpty())
        return;
    QString error;
    if (!log.open(options.frameLogPath, &error)) {
        std::fprintf(stderr, "kv4730-tool: cannot open the frame log %s: %s; running without it\n",
                     qPrintable(QDir::toNativeSeparators(options.frameLogPath)), qPrintable(error));
        return;
    }
    log.attach(comm);
}
