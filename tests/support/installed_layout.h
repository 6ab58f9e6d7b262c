#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A program directory as an install leaves it, in a temporary tree: <root>/bin, with the
// install's marker where the install rules put it, and a configuration home of the test's own
// (XDG_CONFIG_HOME=<root>/config, put back on destruction).
class InstalledLayout
{
public:
    InstalledLayout();
    ~InstalledLayout();
    InstalledLayout(const InstalledLayout &) = delete;
    InstalledLayout &operator=(const InstalledLayout &) = delete;

    bool isValid() const { return m_valid; }
    QString root() const { return m_root.path(); }
    QString binDir() const { return m_root.filePath(QStringLiteral("bin")); }
    QString configHome() const { return m_root.filePath(QStringLiteral("config")); }
    // Where the installed programs keep comm.set and the COMn links.
    QString dataDir() const { return configHome() + QStringLiteral("/kv4730-tool"); }
    // Copies a built program into bin, executable; its path there, or empty when it failed.
    QString install(const QString &builtProgram) const;

private:
    QTemporaryDir m_root;
    bool m_valid = false;
    bool m_hadConfigHome = false;
    QByteArray m_oldConfigHome;
};
