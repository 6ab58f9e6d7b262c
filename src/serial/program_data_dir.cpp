#include "serial/program_data_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool isInstalledLayout(const QString &programDir)
{
    // KV4730_INSTALL_MARKER is the marker's path relative to the install's bin directory.
    return QFileInfo(QDir(programDir).filePath(QStringLiteral(KV4730_INSTALL_MARKER))).isFile();
}

QString programDataDir(const QString &programDir)
{
    if (!isInstalledLayout(programDir))
        return programDir;
    // GenericConfigLocation plus a fixed name, rather than AppConfigLocation: the latter follows
    // the calling program's application name, and the companion programs must share one place.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
        + QLatin1String(kProgramDataName);
}

QString programDataDir()
{
    return programDataDir(QCoreApplication::applicationDirPath());
}
