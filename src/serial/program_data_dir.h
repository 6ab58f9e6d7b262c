#pragma once

#include <QString>

// The directory that holds comm.set and the COMn links.
//
// A program run from a directory of its own (the build tree, a copied folder) keeps them beside
// itself. An installed program never writes into the directory it was installed in: it keeps
// them in the user's configuration directory, <config>/kv4730-tool (~/.config/kv4730-tool on
// Linux, $XDG_CONFIG_HOME/kv4730-tool when that is set), shared by the window and the
// command-line companion whatever their own application names.
//
// Installation puts a marker file at <bindir>/../share/kv4730-tool/installed-layout; the marker,
// not the build, tells the two cases apart, so one binary serves the build tree, an install into
// any prefix and the Debian package.
//
// Nothing is created here: the configuration directory appears with the first save.
QString programDataDir(const QString &programDir);

// The same for the running program, from QCoreApplication::applicationDirPath().
QString programDataDir();

bool isInstalledLayout(const QString &programDir);

// The name of the configuration directory, also the window's application and desktop-file name.
inline constexpr char kProgramDataName[] = "kv4730-tool";
