#!/usr/bin/env bash
# Makes the Debian package kv4730-tool_<version>-<revision>_<arch>.deb with CPack, from a build
# of its own as Debian builds its packages (BUILD/deb-build, see kv4730_build_deb in deps.sh),
# and checks it:
#   - its files (dpkg-deb -c), all under /usr; its menu entry and icons;
#   - its Depends line: the CJK font the window's texts need, and what dpkg-shlibdeps found;
#   - lintian -I --pedantic: no error and no warning (what it reports is printed);
#   - the programs' hardening: read-only relocations bound at start, PIE, stack protector,
#     fortified calls;
#   - the manual pages, rendered by man without a warning; the copyright file; the changelog of
#     this version; the completion of kv4730-cli where bash-completion looks; the AppStream
#     metainfo, accepted by appstreamcli;
#   - and an install of the developer build BUILD into a prefix of its own with `cmake --install`.
#
#   tools/package.sh                    installs what is missing, builds build/ and
#                                       build/deb-build, leaves the package in build/
#   tools/package.sh --build-dir DIR --out OUT
#                                       packages DIR/deb-build (brought up to date first) into
#                                       OUT, and installs DIR into a temporary prefix (the
#                                       CTest step)
set -euo pipefail
KV4730_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$KV4730_ROOT/tools/deps.sh"

build= out=
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
        --out) mkdir -p "$2"; out=$(cd "$2" && pwd); shift 2 ;;
        *) echo "usage: tools/package.sh [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
    esac
done
if [ -z "$build" ]; then
    kv4730_install_missing $KV4730_PACKAGING_PACKAGES
    kv4730_build
    build=$KV4730_ROOT/build
fi
[ -n "$out" ] || out=$build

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

for tool in lintian appstreamcli desktop-file-validate man pkg-config help2man; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/deps.sh: KV4730_PACKAGING_PACKAGES, KV4730_PACKAGES)"
done
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$2/CMakeCache.txt"; }
# The package's version as BUILD makes it: the program's, then the Debian revision.
package_version() {
    echo "$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$1/CPackConfig.cmake")-$(cache_value KV4730_DEBIAN_REVISION "$1")"
}

# What every install holds, relative to its prefix (BUILD: the build it comes from).
expected_files() {
    local program
    printf '%s\n' \
        bin/kv4730-tool bin/kv4730-cli bin/kv4730-sim \
        "$(cache_value CMAKE_INSTALL_LIBDIR "$1")/kv4730-tool/kv4730-plant-outputs.so" \
        share/applications/kv4730-tool.desktop \
        "$(cache_value KV4730_BASH_COMPLETION_DIR "$1")/kv4730-cli" \
        share/doc/kv4730-tool/README.md \
        share/doc/kv4730-tool/changelog.Debian.gz \
        share/doc/kv4730-tool/copyright \
        share/doc/kv4730-tool/tools/sensor-sim/README.md \
        share/icons/hicolor/48x48/apps/kv4730-tool.png \
        share/icons/hicolor/128x128/apps/kv4730-tool.png \
        share/icons/hicolor/256x256/apps/kv4730-tool.png \
        share/kv4730-tool/installed-layout \
        share/lintian/overrides/kv4730-tool \
        "share/metainfo/$(cache_value KV4730_APPSTREAM_ID "$1").metainfo.xml" \
        lib/systemd/system/kv4730-watch@.service \
        share/doc/kv4730-tool/examples/kv4730-watch.conf.example
    for program in kv4730-tool kv4730-cli kv4730-sim; do
        echo "share/man/man1/$program.1.gz"
    done
    (cd "$KV4730_ROOT/docs" && find . -maxdepth 1 -type f \( -name '*.md' -o -name '*.png' -o -name '*.svg' \) -printf 'share/doc/kv4730-tool/docs/%P\n')
}

# check_doc_links DOCDIR: every relative link of the installed pages names an installed file.
# LICENSE is the one exception: a Debian package carries its licence in copyright beside them.
check_doc_links() {
    local page target
    while IFS= read -r page; do
        while IFS= read -r target; do
            target=${target%%#*}
            [ -z "$target" ] || [ "$target" = LICENSE ] || [ -e "$(dirname "$page")/$target" ] \
                || fail "${page#"$1"/} links $target, which is not installed"
        done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*:' || true)
    done < <(find "$1" -name '*.md')
}

# check_tree ROOT EXEC BUILD: the files under ROOT are exactly those BUILD installs, the menu
# entry is valid and starts EXEC, the icons are PNGs of their sizes, the metainfo validates and
# names the menu entry, the manual pages render without a warning and hold their hand-written
# sections, the changelog's entry is this version's.
check_tree() {
    local root=$1 exec=$2 from=$3 size program page text metainfo version command
    diff <(expected_files "$from" | sort) <(cd "$root" && find . -type f -printf '%P\n' | sort) \
        || fail "$root: files differ from the expected ones (< expected, > found)"
    check_doc_links "$root/share/doc/kv4730-tool"
    desktop-file-validate "$root/share/applications/kv4730-tool.desktop" \
        || fail "$root: the menu entry does not validate"
    grep -qxF "Exec=$exec" "$root/share/applications/kv4730-tool.desktop" \
        || fail "$root: the menu entry does not start $exec: $(grep '^Exec=' "$root/share/applications/kv4730-tool.desktop")"
    for size in 48 128 256; do
        [[ $(file -b "$root/share/icons/hicolor/${size}x${size}/apps/kv4730-tool.png") == "PNG image data, $size x $size,"* ]] \
            || fail "$root: the ${size} px icon is not a ${size} × ${size} PNG"
    done
    metainfo=$(echo "$root"/share/metainfo/*.metainfo.xml)
    appstreamcli validate --no-net --pedantic "$metainfo" >"$scratch/appstream.log" 2>&1 \
        || { cat "$scratch/appstream.log" >&2; fail "$metainfo does not validate"; }
    grep -qF '<launchable type="desktop-id">kv4730-tool.desktop</launchable>' "$metainfo" \
        || fail "$metainfo does not name the menu entry kv4730-tool.desktop"
    for program in kv4730-tool kv4730-cli kv4730-sim; do
        page=$root/share/man/man1/$program.1.gz
        # As lintian reads a page: man's warnings on standard error, the text on standard output.
        text=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>"$scratch/man.log" | col -bx) \
            || fail "man cannot show $page"
        [ ! -s "$scratch/man.log" ] || { cat "$scratch/man.log" >&2; fail "man warns about $page"; }
        for heading in NAME SYNOPSIS DESCRIPTION OPTIONS FILES EXAMPLES "SEE ALSO"; do
            grep -qx "$heading" <<<"$text" || fail "$page has no $heading section"
        done
        grep -qE "^ +$program +- " <<<"$text" || fail "$page names no $program in its NAME section"
        grep -qE -- '--version' <<<"$text" || fail "$page does not list --version"
        # Each command of kv4730-cli heads a paragraph of its own, as an option does: a layout of
        # --help that help2man cannot read shows a command inside the one before it.
        if [ "$program" = kv4730-cli ]; then
            for command in read watch get set address set-address scan; do
                grep -qE "^ {7}$command( |\$)" <<<"$text" || fail "$page: the command $command heads no paragraph of its own"
            done
        fi
    done
    zcat "$root/share/doc/kv4730-tool/changelog.Debian.gz" >"$scratch/changelog"
    version=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
    [ "$version" = "$(package_version "$from")" ] || fail "the changelog's entry is for $version, not $(package_version "$from")"
    [ "$(head -1 "$root/share/doc/kv4730-tool/copyright")" = 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] \
        || fail "the copyright file is not in the machine-readable format"
    bash -n "$root/$(cache_value KV4730_BASH_COMPLETION_DIR "$from")/kv4730-cli" || fail "the completion is not valid bash"
}

# cmake --install into a prefix with a blank in it: the menu entry names the program there.
prefix="$scratch/a prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
check_tree "$prefix" "\"$prefix/bin/kv4730-tool\"" "$build"

# The package, from its own build, made away from the build's own files.
kv4730_build_deb "$build" >"$scratch/deb-build.log" 2>&1 || { cat "$scratch/deb-build.log" >&2; fail "the packaged build failed"; }
deb_build=$build/deb-build
cpack --config "$deb_build/CPackConfig.cmake" -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
version=$(package_version "$deb_build")
name="kv4730-tool_${version}_$(dpkg --print-architecture).deb"
[ -f "$scratch/cpack/$name" ] || fail "no $name made"
[ "$(dpkg-deb -f "$scratch/cpack/$name" Version)" = "$version" ] || fail "$name has the version $(dpkg-deb -f "$scratch/cpack/$name" Version)"
deb=$out/$name
cp "$scratch/cpack/$name" "$deb"

# Every entry lies under /usr.
if dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/'; then
    fail "$deb holds files outside /usr (above)"
fi
mkdir "$scratch/unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
check_tree "$scratch/unpacked/usr" /usr/bin/kv4730-tool "$deb_build"
completions=$(pkg-config --variable=completionsdir bash-completion)
[ -f "$scratch/unpacked$completions/kv4730-cli" ] || fail "the completion is not in bash-completion's $completions"

depends=$(dpkg-deb -f "$deb" Depends)
# fonts-noto-cjk: the window's texts are Chinese, set in Noto Serif CJK SC (src/app/fonts.cpp).
for dependency in fonts-noto-cjk libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    [[ ", $depends," == *", $dependency "* || ", $depends," == *", $dependency,"* ]] \
        || fail "the Depends line lacks $dependency: $depends"
done
for field in Maintainer Section Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done
# A Homepage only where there is one: no placeholder.
homepage=$(dpkg-deb -f "$deb" Homepage)
[[ -z $homepage || ! $homepage =~ example\.(com|org|net) ]] || fail "the Homepage is a placeholder: $homepage"
# The description names what the package does beyond the window.
description=$(dpkg-deb -f "$deb" Description)
for word in "watch" MQTT Prometheus InfluxDB "kv4730-watch@"; do
    [[ $description == *"$word"* ]] || fail "the Description does not name $word"
done

# The hardening of Debian's packaged builds, read off the programs themselves.
# (Each tool's whole output is read before it is searched: grep -q would stop reading at the
# first match, and the tool's SIGPIPE fail the pipeline.)
for program in "$scratch"/unpacked/usr/bin/*; do
    what=${program##*/}
    headers=$(readelf -hlSdW "$program")
    symbols=$(nm -D "$program")
    grep -q GNU_RELRO <<<"$headers" || fail "$what: no read-only relocations (-z relro)"
    grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$headers" || fail "$what: relocations not bound at start (-z now)"
    grep -q 'Type: *DYN' <<<"$headers" || fail "$what: not position-independent"
    grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "$what: no stack protector"
    grep -qE ' __[a-z0-9_]+_chk@' <<<"$symbols" || fail "$what: no fortified call (-D_FORTIFY_SOURCE=2)"
    ! grep -qF '.comment' <<<"$headers" || fail "$what: still holds a .comment section"
done

# lintian reads the whole package; running as root only draws a note of its own on stderr.
lintian -I --pedantic "$deb" >"$scratch/lintian.log" 2>"$scratch/lintian.err" || true
grep -v '^running with root privileges' "$scratch/lintian.err" >&2 || true
if grep -E '^[EW]: ' "$scratch/lintian.log" >&2; then
    fail "lintian reports errors or warnings (above)"
fi

echo "package.sh: $deb checked"
echo "  Depends: $depends"
echo "  lintian -I --pedantic: $(if [ -s "$scratch/lintian.log" ]; then echo; sed 's/^/    /' "$scratch/lintian.log"; else echo "nothing to report"; fi)"
[ "$out" != "$build" ] || echo "  install it with: sudo apt-get install $deb"
