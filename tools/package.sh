#!/usr/bin/env bash
# Makes the Debian package kv4730-tool_<version>_<arch>.deb with CPack and checks it: its files
# (dpkg-deb -c), its Depends line (from dpkg-shlibdeps), its menu entry and icons, and an install
# into a prefix of its own with `cmake --install`.
#
#   tools/package.sh                       installs what is missing, builds build/, leaves the
#                                          package in build/
#   tools/package.sh --build-dir DIR --scratch
#                                          packages an existing build into a temporary directory
#                                          that is removed afterwards (the CTest step)
set -euo pipefail
KV4730_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$KV4730_ROOT/tools/deps.sh"

build=
scratch_only=0
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
        --scratch) scratch_only=1; shift ;;
        *) echo "usage: tools/package.sh [--build-dir DIR] [--scratch]" >&2; exit 2 ;;
    esac
done
if [ -z "$build" ]; then
    kv4730_install_missing $KV4730_PACKAGING_PACKAGES
    kv4730_build
    build=$KV4730_ROOT/build
fi

scratch=$(mktemp -d)
# Every install rewrites the build's install_manifest.txt, the list an operator's own
# `cmake --install` left there for removing it later: it is put back as it was.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$scratch/install_manifest.txt"
restore() {
    if [ -f "$scratch/install_manifest.txt" ]; then cp -p "$scratch/install_manifest.txt" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$scratch"
}
trap restore EXIT
fail() { echo "package.sh: $*" >&2; exit 1; }

# What every install holds, relative to its prefix.
expected_files() {
    printf '%s\n' \
        bin/kv4730-tool bin/kv4730-cli bin/kv4730-sim \
        share/applications/kv4730-tool.desktop \
        share/doc/kv4730-tool/README.md \
        share/doc/kv4730-tool/docs/screenshot.png \
        share/doc/kv4730-tool/tools/sensor-sim/README.md \
        share/icons/hicolor/48x48/apps/kv4730-tool.png \
        share/icons/hicolor/128x128/apps/kv4730-tool.png \
        share/icons/hicolor/256x256/apps/kv4730-tool.png \
        share/kv4730-tool/installed-layout \
        lib/systemd/system/kv4730-watch@.service \
        share/doc/kv4730-tool/examples/kv4730-watch.conf.example
}

# check_tree ROOT EXEC: the files under ROOT are exactly the expected ones, the menu entry is
# valid and starts EXEC, the icons are PNGs of their sizes.
check_tree() {
    local root=$1 exec=$2 size
    diff <(expected_files | sort) <(cd "$root" && find . -type f -printf '%P\n' | sort) \
        || fail "$root: files differ from the expected ones (< expected, > found)"
    desktop-file-validate "$root/share/applications/kv4730-tool.desktop" \
        || fail "$root: the menu entry does not validate"
    grep -qxF "Exec=$exec" "$root/share/applications/kv4730-tool.desktop" \
        || fail "$root: the menu entry does not start $exec: $(grep '^Exec=' "$root/share/applications/kv4730-tool.desktop")"
    for size in 48 128 256; do
        file -b "$root/share/icons/hicolor/${size}x${size}/apps/kv4730-tool.png" | grep -q "PNG image data, $size x $size" \
            || fail "$root: the ${size} px icon is not a ${size} × ${size} PNG"
    done
}

# cmake --install into a prefix with a blank in it: the menu entry names the program there.
prefix="$scratch/a prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
check_tree "$prefix" "\"$prefix/bin/kv4730-tool\""

# The package, made away from the build's own files.
out=$scratch/package
[ "$scratch_only" -eq 1 ] || out=$build
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$out/kv4730-tool_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb made"

# Every entry lies under /usr.
if dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/'; then
    fail "$deb holds files outside /usr (above)"
fi
mkdir "$scratch/unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
check_tree "$scratch/unpacked/usr" /usr/bin/kv4730-tool

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] \
        || fail "the Depends line lacks $lib: $depends"
done
for field in Maintainer Section Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done

echo "package.sh: $deb checked"
echo "  Depends: $depends"
[ "$scratch_only" -eq 1 ] || echo "  install it with: sudo apt-get install $deb"
