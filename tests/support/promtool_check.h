/*
 * Pipes a scrape through promtool's metrics check and returns its output, errors included, when
 * the exit code is not zero.
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// promtool's verdict on a scrape: empty when it is sound.
inline QString promtoolProblems(const QByteArray &scrape)
{
    QProcess promtool;
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    promtool.write(scrape);
    // promtool reads its input to the end, so without this it would wait until the timeout.
    promtool.closeWriteChannel();
    if (!promtool.waitForFinished(20000))
        return QStringLiteral("promtool did not finish");
    return promtool.exitCode() == 0 ? QString() : QString::fromUtf8(promtool.readAll());
}
