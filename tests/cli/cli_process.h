#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>

// kv4730-cli run as a child process, the way a script runs it.
struct CliRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 elapsedMs = 0;

    QStringList outLines() const;
    // The same with each " turnaround N ms" left out: a scan's findings, whose measured
    // turnarounds differ from run to run.
    QStringList findings() const;
};

QString cliProgram();
// The --stats-json file a run wrote, by station.
std::map<int, QJsonObject> healthOf(const QString &path);
// Runs the program to its end (or kills it after waitMs) with the arguments given, under the
// locale given as LANG (the other locale variables removed): C.UTF-8, where the window's texts
// that the program quotes are Chinese, unless a test asks for another.
CliRun runCli(const QStringList &arguments, const QString &program = cliProgram(), int waitMs = 20000,
              const QString &locale = QStringLiteral("C.UTF-8"));
// The same with standard output sent to a file ("/dev/full"); out stays empty.
CliRun runCliWithOutputTo(const QString &outputFile, const QStringList &arguments);
