#!/usr/bin/env bash
# tools/windows.sh [-j N] [--serialport-source TARBALL] [--cache DIR]
# Cross-builds the window and the command line for 64-bit Windows on Debian 12 and packs them:
#   build-windows/kv4730-tool-VERSION-win64-setup.exe   the installer (silent with /S)
#   build-windows/kv4730-tool-VERSION-win64.zip          the same files, to run from a folder
#   build-windows/stage/kv4730-tool-VERSION-win64/       the files themselves
#
# Qt for MinGW (Core, Gui, Widgets, Network as DLLs, and Qt Serial Port) is built once from Debian's
# source of the qt6-base version the host tools have, and kept in the cache (default
# ~/.cache/kv4730): about 40 CPU-minutes the first time, nothing after. Debian serves no source
# of qt6-serialport: --serialport-source names Qt's own qtserialport-everywhere-src-6.4.2.tar.xz
# (default: $KV4730_QTSERIALPORT_SOURCE, else the copy in third_party/). -j N: N jobs at once
# (default: $KV4730_JOBS, else the number of cores).
set -euo pipefail
KV4730_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$KV4730_ROOT/tools/deps.sh"

# The environment names it for runs that do not call this script themselves (./test.sh in CI).
serialport_source=${KV4730_QTSERIALPORT_SOURCE:-$KV4730_ROOT/third_party/qtserialport-everywhere-src-6.4.2.tar.xz}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kv4730
jobs=${KV4730_JOBS:-$(nproc)}
while [ $# -gt 0 ]; do
    case "$1" in
    --serialport-source) serialport_source=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    -j) jobs=${2-}; shift $(( $# > 1 ? 2 : 1 )) ;;
    -j*) jobs=${1#-j}; shift ;;
    -h|--help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
# The tarball Qt publishes for 6.4.2; another file would build another Qt Serial Port.
serialport_sha256=93e1ca2fa95da0d37b27af77cdc36f06a917e652eb7034dc38e6b658e832a0d8
[ -f "$serialport_source" ] || {
    echo "windows.sh: no Qt Serial Port source at $serialport_source: give --serialport-source or KV4730_QTSERIALPORT_SOURCE" >&2
    echo "windows.sh: (Qt publishes it as archive/qt/6.4/6.4.2/submodules/qtserialport-everywhere-src-6.4.2.tar.xz on download.qt.io)" >&2
    exit 2
}
echo "$serialport_sha256  $serialport_source" | sha256sum --quiet -c - ||
    { echo "windows.sh: $serialport_source is not qtserialport-everywhere-src-6.4.2.tar.xz" >&2; exit 2; }

case "$jobs" in ''|*[!0-9]*|0) echo "windows.sh: -j needs a number of jobs, 1 or more" >&2; exit 2 ;; esac
# The Linux build of the icon's renderer (kv4730_build_quietly) takes as many.
export KV4730_JOBS=$jobs
kv4730_install_missing $KV4730_WINDOWS_PACKAGES
say() { printf 'windows.sh: %s\n' "$*"; }
seconds() { date +%s; }

# Qt for MinGW, keyed by everything that makes it: the qt6-base version of the host tools (the
# cross-built Qt must be the same version), the compiler, the configuration below and the
# toolchain file.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=no
    -DFEATURE_printsupport=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    # Debian's source leaves out wintab.h, which the tablet events of Windows need.
    -DFEATURE_tabletevent=OFF
)
serialport_options=(-DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF)
toolchain=$KV4730_ROOT/packaging/windows/mingw-w64-x86_64.cmake
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -1)
# The prefix's own layout: a prefix without its record of the source (below) is built again.
layout=3
key=$( { echo "$qt_version"; echo "$compiler"; printf '%s\n' "${qt_options[@]}" "${serialport_options[@]}"; cat "$toolchain"
         echo "$serialport_sha256"; echo "$layout"; } |
       sha256sum | cut -c1-12)
prefix=$cache/qt-$qt_version-mingw-w64-$key

build_qt() {
    local work=$cache/work-$key
    rm -rf "$work" "$prefix"
    mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
    # The machine's own archive entries as source entries, in a list, state and cache of their
    # own: the machine's apt configuration stays as it is.
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$work/apt/parts/${f##*/}"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -nE 's/^deb[[:space:]]+/deb-src /p' "$f"
    done >"$work/apt/sources.list"
    local apt=(apt-get -q -o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts="$work/apt/parts"
               -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
    # Downloads as root go unsandboxed into a folder that apt's own user cannot write.
    [ "$(id -u)" -ne 0 ] || apt+=(-o APT::Sandbox::User=root)
    say "fetching the source of qt6-base $qt_version"
    # A third-party entry without sources fails the update, not the download from Debian.
    "${apt[@]}" update >"$work/apt.log" 2>&1 || true
    (cd "$work" && "${apt[@]}" source --download-only "qt6-base=$qt_version" >>"$work/apt.log" 2>&1) ||
        { cat "$work/apt.log" >&2; echo "windows.sh: no source of qt6-base $qt_version from the machine's archive entries" >&2; return 1; }
    # dpkg-source applies Debian's patches, the fixes Debian's own Qt has. apt has checked the
    # files against the archive's signed index; the .dsc's own signature needs keys not here.
    (cd "$work" && dpkg-source --no-check -x qt6-base_*.dsc qtbase >/dev/null 2>&1)
    tar -C "$work" -xJf "$serialport_source"

    # The prefix's own copy of the toolchain file: Qt's qt.toolchain.cmake loads it from there.
    mkdir -p "$prefix"
    cp "$toolchain" "$prefix/mingw-w64-x86_64.cmake"
    local start
    start=$(seconds)
    say "building Qt for MinGW into $prefix (once; about 40 CPU-minutes)"
    cmake -S "$work/qtbase" -B "$work/qtbase-build" -G Ninja \
          -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
          -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
          -DCMAKE_INSTALL_PREFIX="$prefix" "${qt_options[@]}" >"$work/qtbase-configure.log" 2>&1 ||
        { tail -50 "$work/qtbase-configure.log" >&2; return 1; }
    cmake --build "$work/qtbase-build" --parallel "$jobs" >"$work/qtbase-build.log" 2>&1 ||
        { grep -A10 -m5 ' error' "$work/qtbase-build.log" >&2 || tail -50 "$work/qtbase-build.log" >&2; return 1; }
    cmake --install "$work/qtbase-build" >/dev/null
    say "qtbase built in $(( $(seconds) - start )) s"
    start=$(seconds)
    { cmake -S "$work/qtserialport-everywhere-src-6.4.2" -B "$work/qtserialport-build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
            "${serialport_options[@]}" &&
      cmake --build "$work/qtserialport-build" --parallel "$jobs" &&
      cmake --install "$work/qtserialport-build"; } >"$work/qtserialport.log" 2>&1 ||
        { tail -50 "$work/qtserialport.log" >&2; return 1; }
    say "Qt Serial Port built in $(( $(seconds) - start )) s"
    # The licences go with the DLLs: the installer ships them.
    mkdir -p "$prefix/licenses/qtbase" "$prefix/licenses/qtserialport"
    cp "$work"/qtbase/LICENSES/* "$prefix/licenses/qtbase/"
    cp "$work/qtbase/debian/copyright" "$prefix/licenses/qtbase/debian-copyright.txt"
    cp "$work"/qtserialport-everywhere-src-6.4.2/LICENSES/* "$prefix/licenses/qtserialport/"
    # What the licence statement names as Qt's corresponding source: Debian's source package
    # (its .dsc lists the tarballs with their checksums), the patches dpkg-source applied, in
    # order, and the options of qtbase and Qt Serial Port.
    mkdir -p "$prefix/source"
    cp "$work"/qt6-base_*.dsc "$prefix/source/"
    cp "$work/qtbase/debian/patches/series" "$prefix/source/qt6-base-patches"
    printf '%s\n' "${qt_options[@]}" >"$prefix/source/qt6-base-options"
    printf '%s\n' "${serialport_options[@]}" >"$prefix/source/qtserialport-options"
    # Only a prefix built to the end is reused: one cut short is built again.
    touch "$prefix/.complete"
    rm -rf "$work"
}

if [ -f "$prefix/.complete" ]; then
    say "reusing Qt for MinGW from $prefix"
else
    build_qt
fi

out=$KV4730_ROOT/build-windows
mkdir -p "$out"
# For the checks, which hold the licence statement below equal to what the prefix was made of.
echo "$prefix" >"$out/qt-prefix"
# The icon's renderer runs on this machine: it comes from the Linux build.
kv4730_install_missing
kv4730_build_quietly kv4730-app-icon
# A build configured on another Qt prefix (a newer Qt, another cache) starts afresh: CMake
# keeps the toolchain it was first configured with.
qt_toolchain=$prefix/lib/cmake/Qt6/qt.toolchain.cmake
if [ -f "$out/build/CMakeCache.txt" ] &&
   ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$qt_toolchain" "$out/build/CMakeCache.txt"; then
    rm -rf "$out/build"
fi
start=$(seconds)
cmake -S "$KV4730_ROOT" -B "$out/build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DKV4730_APP_ICON_PROGRAM="$KV4730_ROOT/build/tools/app-icon/kv4730-app-icon" >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out/build" --parallel "$jobs" >"$out/build.log" 2>&1 || { cat "$out/build.log" >&2; exit 1; }
say "programs cross-built in $(( $(seconds) - start )) s"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/build/CMakeCache.txt")
publisher=$(sed -n 's/^KV4730_VENDOR_NAME:STRING=//p' "$out/build/CMakeCache.txt")
name=kv4730-tool-$version-win64
stage=$out/stage/$name
rm -rf "$out/stage" "$out/marker"
cmake --install "$out/build" --prefix "$stage" --strip >/dev/null
cmake --install "$out/build" --prefix "$out/marker" --component installed_layout >/dev/null
# --strip strips the programs only; Debian's MinGW runtime DLLs come with their debugging
# symbols (the C++ library alone is 23 MB so), and nothing here debugs them.
find "$stage" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
# The statement that the programs use Qt under the LGPL-3.0, and where Qt's corresponding source
# is, made from what this build used: the prefix's record of Debian's source package, its
# patches and the options, the Qt Serial Port tarball checked above, the host's translations.
"$KV4730_ROOT/tools/qt-statement.sh" "$prefix" "$serialport_source" "$version" "$compiler" \
    | sed 's/$/\r/' >"$stage/QT-LICENSE-AND-SOURCE.txt"

# The installer's file list: what it installs is exactly what its uninstaller deletes, file by
# file, so that nothing else in the folder chosen is touched.
nsh=$out/files.nsh
# A path in the staged folder as Windows writes it under the install folder.
in_instdir() { local rel=${1#.}; rel=${rel#/}; printf '$INSTDIR%s' "${rel:+\\${rel//\//\\}}"; }
{
    echo '!macro KV4730_INSTALL_FILES'
    (cd "$stage" && find . -type d | sort) | while read -r d; do
        echo "  SetOutPath \"$(in_instdir "$d")\""
        find "$stage/$d" -maxdepth 1 -type f | sort | while read -r f; do echo "  File \"$f\""; done
    done
    echo '!macroend'
    echo '!macro KV4730_DELETE_FILES'
    (cd "$stage" && find . -type f | sort) | while read -r f; do echo "  Delete \"$(in_instdir "$f")\""; done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do echo "  RMDir \"$(in_instdir "$d")\""; done
    echo '!macroend'
} >"$nsh"
setup=$out/$name-setup.exe
size_kb=$(du -sk "$stage" | cut -f1)
# Windows' version sheets have four numbers.
version4=$version
while [ "$(echo "$version4" | tr -cd . | wc -c)" -lt 3 ]; do version4=$version4.0; done
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION4="$version4" -DFILES="$nsh" -DMARKER="$out/marker/installed-layout" \
         -DICON="$out/build/kv4730-tool.ico" -DPICTURE="$out/build/kv4730-installer.bmp" -DPUBLISHER="$publisher" -DOUTFILE="$setup" -DSIZE_KB="$size_kb" \
         "$KV4730_ROOT/packaging/windows/kv4730-tool.nsi" >"$out/makensis.log" 2>&1 || { cat "$out/makensis.log" >&2; exit 1; }
rm -f "$out/$name.zip"
(cd "$out/stage" && zip -q -r -X "$out/$name.zip" "$name")
say "$(du -h "$setup" | cut -f1) $setup"
say "$(du -h "$out/$name.zip" | cut -f1) $out/$name.zip"
say "$(du -sh "$stage" | cut -f1) installed ($(find "$stage" -type f | wc -l) files)"
