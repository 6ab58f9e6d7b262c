/*
 * Builds a temporary install tree and points XDG_CONFIG_HOME into it while the object lives, so
 * programs copied in by install() and started meanwhile inherit that setting.
 */
#include "installed_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

InstalledLayout::InstalledLayout()
    : m_hadConfigHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    , m_oldConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    // KV4730_INSTALL_MARKER: the marker's path relative to the bin directory, as installed.
    const QString marker = QDir(binDir()).filePath(QStringLiteral(KV4730_INSTALL_MARKER));
    QFile file(marker);
    // The directories come first because open() creates the marker file but no missing parent
    // directory.
    m_valid = m_root.isValid() && QDir().mkpath(binDir()) && QDir().mkpath(QFileInfo(marker).absolutePath())
        && file.open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
}

InstalledLayout::~InstalledLayout()
{
    // qgetenv gives an empty array for unset and empty alike; the flag tells them apart.
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString InstalledLayout::install(const QString &builtProgram) const
{
    const QString program = QDir(binDir()).filePath(QFileInfo(builtProgram).fileName());
    // QFile::copy never overwrites, so installing the same file name twice returns an empty path.
    if (!QFile::copy(builtProgram, program)
        || !QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner))
        return {};
    return program;
}
