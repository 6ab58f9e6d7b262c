/*
 * Turns the arguments into a CommandLine and opens the frame log it names. answerHelpOrVersion
 * scans the raw arguments before the window's application object exists and, on a help or version
 * flag, lends parseCommandLine a console-only application to print and exit with. An ordinary
 * start calls parseCommandLine on the real application, then hands the result to startFrameLog
 * once the CommControl exists. A bad option ends the program; a log that cannot be opened does
 * not.
 */
#include "app/command_line.h"

#include "app/frame_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace {

// "a", "a or b", "a, b or c".
QString joinedWithOr(const QStringList &words)
{
    // Also keeps an empty list away from last(), which needs at least one element.
    if (words.size() < 2)
        return words.join(QString());
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + words.last();
}

QStringList sortedLanguages()
{
    QStringList languages = windowLanguages();
    languages.sort();
    return languages;
}

} // namespace

void answerHelpOrVersion(int &argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // After "--" the parser takes everything as positional, so a later -h asks for nothing.
        if (argument == "--")
            return;
        if (argument == "-h" || argument == "-?" || argument == "--help" || argument == "--help-all"
            || argument == "-v" || argument == "--version") {
            // The scan cannot tell a flag from an option's value: in "--log-frames -h" the -h is
            // the file name, so process() returns, and app is gone again before the caller builds
            // its own.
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
    const QStringList languages = sortedLanguages();
    QStringList described;
    for (const QString &language : languages)
        described.append(QStringLiteral("%1 (%2)").arg(language, languageTitle(language)));
    // Taken from the unsorted list, whose first entry has to be the source language: that one
    // fills the "else" part of the help text instead.
    QStringList translations = windowLanguages().mid(1);
    QStringList titles;
    for (const QString &language : translations)
        titles.append(languageTitle(language));
    // Where systemLanguage() looks.
#ifdef Q_OS_WIN
    const QString asked = QStringLiteral("where the user's Windows display language is %1");
#else
    const QString asked = QStringLiteral("where the locale asks for it (LANGUAGE, LC_ALL, LC_MESSAGES or LANG starting "
                                         "with %1)");
#endif
    const QCommandLineOption lang(
        QStringLiteral("lang"),
        QStringLiteral("The window's language: %1. Without it, %2 %3, else %4.")
            .arg(joinedWithOr(described), joinedWithOr(titles), asked.arg(joinedWithOr(translations)),
                 languageTitle(sourceLanguage())),
        languages.join(u'|'));
    parser.addOption(lang);
    parser.process(app);
    // value() is empty without --log-frames, which startFrameLog reads as no log.
    CommandLine options{parser.value(logFrames), systemLanguage()};
    if (parser.isSet(lang)) {
        const std::optional<QString> chosen = languageFromName(parser.value(lang));
        if (!chosen) {
            std::fprintf(stderr, "kv4730-tool: --lang takes %s, not \"%s\"\n", qPrintable(joinedWithOr(languages)),
                         qPrintable(parser.value(lang)));
            std::exit(EXIT_FAILURE);
        }
        options.language = *chosen;
    }
    return options;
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
    // Reached only with an open file, so a failed open leaves comm without any connection to the
    // log.
    log.attach(comm);
}
