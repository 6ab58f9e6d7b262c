#include "storage/program_data_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// Qt takes an unset HOME for "/" (so "//.config") and a relative XDG_CONFIG_HOME relative to
// the working directory; the base-directory rules want both ignored.
QString absoluteVariable(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return value.startsWith(u'/') ? QDir::cleanPath(value) : QString();
}

QString configHome()
{
    const QString xdg = absoluteVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return xdg;
    const QString home = absoluteVariable("HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home + QStringLiteral("/.config"));
    return {};
}

QString variableProblem(const char *name)
{
    const QString variable = QString::fromLatin1(name);
    if (!qEnvironmentVariableIsSet(name))
        return variable + QStringLiteral(" is not set");
    if (qEnvironmentVariableIsEmpty(name))
        return variable + QStringLiteral(" is empty");
    return QStringLiteral("%1 is not an absolute path (%2)").arg(variable, qEnvironmentVariable(name));
}
#elif defined(Q_OS_WIN)
// The roaming profile, %APPDATA%, where Windows programs keep a user's settings; Qt's
// GenericConfigLocation there is the local one, which does not follow the user.
QString configHome()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return QDir::fromNativeSeparators(appData);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
#else
QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
#endif

} // namespace

bool isInstalledLayout(const QString &programDir)
{
    // KV4730_INSTALL_MARKER is the marker's path relative to the install's bin directory.
    return QFileInfo(QDir(programDir).filePath(QStringLiteral(KV4730_INSTALL_MARKER))).isFile();
}

QString programDataDir(const QString &programDir)
{
    if (!isInstalledLayout(programDir))
        return programDir;
    // The generic configuration directory plus a fixed name, rather than the application's own:
    // that would follow the calling program's name, and the companion programs must share one
    // place.
    const QString config = configHome();
    if (config.isEmpty())
        return {};
    return config + u'/' + QLatin1String(kProgramDataName);
}

QString programDataDir()
{
    const QString dir = programDataDir(QCoreApplication::applicationDirPath());
    static bool told = false;
    if (dir.isEmpty() && !told) {
        told = true;
        std::fprintf(stderr, "%s: no settings directory, since %s: comm.set and the COMn links are not used\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(noProgramDataDirReason()));
    }
    return dir;
}

QString noProgramDataDirReason()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!configHome().isEmpty())
        return {};
    return variableProblem("HOME") + QStringLiteral(", and ") + variableProblem("XDG_CONFIG_HOME");
#else
    return configHome().isEmpty() ? QStringLiteral("the system names no configuration directory") : QString();
#endif
}
