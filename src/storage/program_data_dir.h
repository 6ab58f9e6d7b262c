#pragma once

#include <QString>

// The directory that holds comm.set and the COMn links.
//
// A program run from a directory of its own (the build tree, a copied folder) keeps them beside
// itself. An installed program never writes into the directory it was installed in: it keeps
// them in the user's configuration directory, <config>/kv4730-tool, shared by the window and the
// command-line companion whatever their own application names. On Linux <config> follows the
// XDG base-directory rules: $XDG_CONFIG_HOME when that is an absolute path, else
// $HOME/.config when HOME is one; a relative value is ignored, never taken from the working
// directory. With neither, an installed program has no settings directory: the result is
// empty, and the program runs as with no comm.set and no COMn links, and cannot save.
//
// Installation puts a marker file at <bindir>/../share/kv4730-tool/installed-layout; the marker,
// not the build, tells the two cases apart, so one binary serves the build tree, an install into
// any prefix and the Debian package.
//
// Nothing is created here: the configuration directory appears with the first save.
QString programDataDir(const QString &programDir);

// The same for the running program, from QCoreApplication::applicationDirPath(). When there is
// no settings directory, says so once, in one line on stderr.
QString programDataDir();

bool isInstalledLayout(const QString &programDir);

// Why the environment gives no configuration directory ("HOME is not set, and XDG_CONFIG_HOME
// is not set"); empty when it gives one.
QString noProgramDataDirReason();

// The name of the configuration directory, also the window's application and desktop-file name.
inline constexpr char kProgramDataName[] = "kv4730-tool";
