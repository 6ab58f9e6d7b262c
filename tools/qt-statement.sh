#!/usr/bin/env bash
# tools/qt-statement.sh PREFIX SERIALPORT_TARBALL VERSION COMPILER
# Prints the statement that the Windows programs use Qt under the LGPL-3.0 and where Qt's
# corresponding source is, from what built it: the Qt prefix's record of Debian's qt6-base source
# package (its .dsc, the patches dpkg-source applied, the options of qtbase and Qt Serial Port;
# tools/windows.sh keeps them in PREFIX/source/), the Qt Serial Port tarball, and this machine's
# qt6-translations-l10n, whose files the programs ship. tools/windows.sh writes it into the
# programs' folder as QT-LICENSE-AND-SOURCE.txt.
set -euo pipefail
[ $# -eq 4 ] || { sed -n '2p' "$0" >&2; exit 2; }
prefix=$1 tarball=$2 version=$3 compiler=$4
source=$prefix/source
dsc=$(ls "$source"/qt6-base_*.dsc)
qt_version=$(sed -n 's/^Version: //p' "$dsc")
upstream=${qt_version%%+*}
upstream=${upstream%%-*}
translations=$(dpkg-query -W -f='${Version}' qt6-translations-l10n)
translations_source=$(dpkg-query -W -f='${source:Package}' qt6-translations-l10n)
[ "${translations%%-*}" = "$upstream" ] ||
    { echo "qt-statement.sh: qt6-translations-l10n $translations is not of Qt $upstream" >&2; exit 1; }
serialport_sha256=$(sha256sum "$tarball" | cut -d' ' -f1)
# The .dsc's files with their SHA-256, as "  SHA-256  name".
dsc_files=$(sha256sum "$dsc" | awk '{ n = split($2, path, "/"); printf "    %s  %s\n", $1, path[n] }')
dsc_files+=$'\n'$(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc" | awk '{ printf "    %s  %s\n", $1, $3 }')
patches=$(grep -v -e '^#' -e '^[[:space:]]*$' "$source/qt6-base-patches" | sed 's/^/    /')
options=$(sed 's/^/    /' "$source/qt6-base-options")

cat <<EOF
KV4730 Light Sensor Tool $version for Windows: the Qt it uses, its licence, and Qt's source

The programs use Qt $upstream, made by The Qt Company and the Qt Project: Qt Core, Qt Gui and Qt
Widgets (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\\qwindows.dll,
styles\\qwindowsvistastyle.dll), Qt Serial Port (Qt6SerialPort.dll), and Qt's translations of its
own texts (translations\\qtbase_*.qm). They are used under the GNU Lesser General Public License,
version 3 (LGPL-3.0): its text is licenses\\qt\\qtbase\\LGPL-3.0-only.txt, with the GNU General
Public License, version 3, that it adds to (GPL-3.0-only.txt); licenses\\qt holds the other
licences of Qt's source. Qt is in DLLs of its own, so that it can be replaced by another build of
Qt $upstream made from the source below, changed or not.

Qt's corresponding source, as these programs were built from it:

Qt Core, Qt Gui, Qt Widgets: Debian's source package qt6-base, version $qt_version, from
Debian's archive (and from its snapshot archive once newer versions have replaced it):
$dsc_files
unpacked by dpkg-source -x, which applies Debian's patches, in this order:
$patches
configured by CMake for 64-bit Windows, cross-compiled with $compiler
(Debian's g++-mingw-w64-x86-64-posix $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix); toolchain file packaging/windows/mingw-w64-x86_64.cmake of this program's source), with:
$options

Qt Serial Port: qtserialport-everywhere-src-$upstream.tar.xz as Qt publishes it
(download.qt.io, archive/qt/${upstream%.*}/$upstream/submodules/), unchanged, SHA-256
    $serialport_sha256
configured with:
$(sed 's/^/    /' "$source/qtserialport-options")

Qt's translations: Debian's qt6-translations-l10n, version $translations (source package
$translations_source), unchanged.

This program's own source, under the MIT licence (LICENSE.txt), includes tools/windows.sh,
which fetches, builds and packs all of the above.
EOF
