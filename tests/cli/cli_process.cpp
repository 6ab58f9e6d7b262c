/*
 * Runs a program as a child process and gathers its exit state, both outputs and the time taken.
 * Each public run function pins the locale, then hands the process to one shared routine that
 * starts it, waits and collects. The remaining functions turn captured text or a JSON file into
 * values that tests can compare.
 */
#include "cli_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

QStringList CliRun::outLines() const
{
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

QStringList CliRun::findings() const
{
    // "5 115200 500 turnaround 21.3 ms" becomes "5 115200 500".
    static const QRegularExpression turnaround(QStringLiteral(" turnaround [0-9.]+ ms"));
    QStringList lines = outLines();
    for (QString &line : lines)
        line.remove(turnaround);
    return lines;
}

std::map<int, QJsonObject> healthOf(const QString &path)
{
    // A file that cannot be opened or parsed gives an empty map; of two rows for one station the
    // later wins.
    QFile file(path);
    std::map<int, QJsonObject> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    for (const QJsonValue v : QJsonDocument::fromJson(file.readAll()).object().value("stations").toArray())
        rows[v.toObject().value("station").toInt()] = v.toObject();
    return rows;
}

QString cliProgram()
{
    return QStringLiteral(KV4730_CLI_PROGRAM);
}

namespace {

void pinLocale(QProcess &process, const QString &locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These outrank LANG, so one left in place would override the locale asked for.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), locale);
    process.setProcessEnvironment(environment);
}

CliRun runToEnd(QProcess &process, const QStringList &arguments, const QString &program, int waitMs)
{
    CliRun run;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // A crash, a failed start and a time-out all leave finished false.
    run.finished = process.waitForFinished(waitMs) && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        // Waits for the killed child to end before its output is collected.
        process.waitForFinished(3000);
    }
    run.elapsedMs = clock.elapsed();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

CliRun runCli(const QStringList &arguments, const QString &program, int waitMs, const QString &locale)
{
    QProcess process;
    pinLocale(process, locale);
    return runToEnd(process, arguments, program, waitMs);
}

CliRun runCliWithOutputTo(const QString &outputFile, const QStringList &arguments)
{
    QProcess process;
    pinLocale(process, QStringLiteral("C.UTF-8"));
    process.setStandardOutputFile(outputFile);
    return runToEnd(process, arguments, cliProgram(), 20000);
}
