#include "cli_process.h"

#include <QElapsedTimer>
#include <QProcess>

QStringList CliRun::outLines() const
{
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

QString cliProgram()
{
    return QStringLiteral(KV4730_CLI_PROGRAM);
}

CliRun runCli(const QStringList &arguments, const QString &program, int waitMs)
{
    CliRun run;
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    run.finished = process.waitForFinished(waitMs) && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    run.elapsedMs = clock.elapsed();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
