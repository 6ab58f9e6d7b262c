#!/usr/bin/env bash
# tools/install-test.sh [--build-dir BUILD] [--shots DIR] DEB
# Installs the package DEB with apt-get, without recommended packages, on a bare Debian 12 (a
# minimal debootstrap of bookworm, man-db added) in a chroot, and checks what a new user meets
# there: fontconfig finds a face for Simplified Chinese, the faces the window asks for are
# there, the manual pages open with man, the completion is where bash-completion looks, the
# programs run. With --build-dir, the installed window is shown on a virtual X display, idle and
# after one query to the virtual sensor, and compared pixel for pixel with the window of BUILD's
# own kv4730-tool given the fonts that tools/deps.sh installs; --shots DIR keeps the shots
# (installed-*.png, build-tree-*.png, difference-*.png).
#
# The bare system is made once and kept in ~/.cache/kv4730/ (XDG_CACHE_HOME), with the packages
# apt fetched for it; each run installs into a fresh copy. Exit status 77 (skipped) with a
# message where no chroot can be made here: not root, no debootstrap, no way to Debian's archive.
# KV4730_SKIP_INSTALL_TEST=1 skips it on purpose.
set -euo pipefail
KV4730_ROOT=$(cd "$(dirname "$0")/.." && pwd)
skip() { echo "install-test.sh: skipped: $*"; exit 77; }
fail() { echo "install-test.sh: $*" >&2; exit 1; }

build= shots=
while [ $# -gt 1 ]; do
    case "$1" in
        --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
        --shots) mkdir -p "$2"; shots=$(cd "$2" && pwd); shift 2 ;;
        *) break ;;
    esac
done
[ $# -ge 1 ] || { echo "usage: tools/install-test.sh [--build-dir BUILD] [--shots DIR] DEB" >&2; exit 2; }
trap 'exit 1' INT TERM HUP

mirror=http://deb.debian.org/debian
suite=bookworm
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kv4730
base=$cache/$suite-minbase
archives=$cache/$suite-archives
lists=$cache/$suite-lists

# The part that runs in a mount namespace of its own (unshare): the mounts it makes in the
# chroot vanish with it, and are never seen by, nor removed with, anything outside.
if [ "${1:-}" = --inside ]; then
    root=$2 deb=$3
    mount -t proc proc "$root/proc"
    # The virtual sensor's pseudo-terminals, which the window opens by their /dev/pts names.
    mount --bind /dev/pts "$root/dev/pts"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    mount --bind "$lists" "$root/var/lib/apt/lists"
    chrooted=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TZ=UTC)
    in_root() { "${chrooted[@]}" "$@"; }
    apt=(apt-get -q -o Dpkg::Use-Pty=0 -o APT::Sandbox::User=root)
    in_root "${apt[@]}" update >"$root/tmp/update.log" 2>&1 \
        || { cat "$root/tmp/update.log"; echo "install-test.sh: skipped: apt-get update in the chroot failed (no way to $mirror?)"; exit 77; }
    # What a user types; without the recommended packages, so that the Depends line alone must
    # bring what the programs need.
    in_root env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "/tmp/${deb##*/}" \
        >"$root/tmp/install.log" 2>&1 || { cat "$root/tmp/install.log" >&2; fail "apt-get install ./${deb##*/} failed"; }
    in_root "${apt[@]}" autoclean >/dev/null 2>&1 || true
    echo "install-test.sh: apt-get installed $(grep -c '^Setting up ' "$root/tmp/install.log") packages with it:" \
         "$(sed -n 's/^Setting up \(fonts-[^ ]*\) .*/\1/p' "$root/tmp/install.log" | tr '\n' ' ')among them"

    # fontconfig's languages are zh-cn, zh-tw, zh-hk...: for a bare "zh" it matches no face
    # better than another and gives the default sans (DejaVu Sans) on any Debian, CJK fonts or
    # not. The window's texts are Simplified Chinese.
    [ -n "$(in_root fc-list ':lang=zh' family)" ] || fail "fc-list ':lang=zh' lists no face"
    face=$(in_root fc-match -f '%{family[0]}' ':lang=zh-cn')
    echo "install-test.sh: fc-match ':lang=zh-cn' gives $face"
    [[ "|$(in_root fc-match -f '%{lang}' ':lang=zh-cn')|" == *"|zh-cn|"* ]] || fail "no face for Simplified Chinese: fc-match gives $face"
    for family in 'Noto Serif CJK SC' 'Noto Sans CJK SC'; do
        [ "$(in_root fc-match -f '%{family[0]}' "$family")" = "$family" ] || fail "the window's face $family is not installed"
    done
    for program in kv4730-tool kv4730-cli kv4730-sim; do
        page=$(in_root env MANPAGER=cat MANWIDTH=80 man "$program" 2>"$root/tmp/man.log") || true
        grep -qE "^ *$program +- " <<<"$page" || { cat "$root/tmp/man.log" >&2; fail "man $program shows no manual page"; }
        [ "$(in_root "$program" --version)" = "$program $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ] \
            || fail "$program --version does not run in the chroot"
    done
    in_root test -f /usr/share/bash-completion/completions/kv4730-cli || fail "no completion for bash-completion"
    # The outputs to the plant: a plug-in that a watch with --mqtt or --metrics loads, with
    # every library it needs installed.
    plugin=$(dpkg-deb -c "$deb" | sed -n 's|.* \./\(usr/lib/.*kv4730-tool/kv4730-plant-outputs\.so\)$|/\1|p')
    [ -n "$plugin" ] || fail "the package has no kv4730-plant-outputs.so under /usr/lib"
    ! in_root ldd "$plugin" | grep 'not found' || fail "the plug-in's libraries are not all installed"
    echo "install-test.sh: man kv4730-tool, kv4730-cli and kv4730-sim open; the programs run"

    [ -n "$build" ] || exit 0
    for tool in Xvfb xdotool xdpyinfo import compare convert; do
        command -v "$tool" >/dev/null || fail "$tool is missing (tools/deps.sh: KV4730_INSTALL_TEST_PACKAGES)"
    done
    work=$(mktemp -d)
    pids=()
    finish() {
        local pid
        for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
        wait 2>/dev/null || true
        rm -rf "$work"
    }
    trap finish EXIT
    # Xvfb takes a display number no other server uses, and writes it once it listens.
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    display=:$(head -1 "$work/display")
    export DISPLAY=$display
    xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

    # The build tree's window as on a fresh Debian 12 set up by tools/deps.sh: with the fonts of
    # fonts-noto-cjk and of fonts-dejavu-core (which fontconfig brings), and no others.
    mkdir -p "$work/fonts"
    fonts=$(dpkg -L fonts-noto-cjk fonts-dejavu-core) || fail "fonts-noto-cjk or fonts-dejavu-core is not installed (tools/deps.sh)"
    grep -E '\.(ttf|ttc|otf)$' <<<"$fonts" | while read -r font; do
        ln -s "$font" "$work/fonts/"
    done
    cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF
    mkdir -p "$work/tree" "$root/root/.config/kv4730-tool"
    cp "$build/kv4730-tool" "$work/tree/"
    printf '4,9600\r\n' | tee "$work/tree/comm.set" >"$root/root/.config/kv4730-tool/comm.set"

    # The counters and the trend's plot and times change with the moment of the query; they are
    # painted over before shots are compared: the plot inside its frame (x 52-397: its time grid
    # lines move with the clock, up to the pixels beside the frame), its time labels below.
    mask=(-fill magenta -draw "rectangle 504,88 624,104" -draw "rectangle 52,206 397,391" -draw "rectangle 24,393 400,408")
    # pixels_apart A B: how many pixels of shots A and B differ outside the painted-over parts.
    # (Through files: ImageMagick's policy on Debian refuses to read /dev/fd/N.)
    pixels_apart() {
        convert "$1" "${mask[@]}" "$work/apart-1.png" && convert "$2" "${mask[@]}" "$work/apart-2.png" \
            && compare -metric AE "$work/apart-1.png" "$work/apart-2.png" null: 2>&1 || true
    }
    # settle WINDOW SHOT [UNLIKE]: shoots WINDOW into SHOT once it has painted what it was asked
    # to: three shots half a second apart alike (and unlike the shot UNLIKE, when given), not a
    # guess at how long a loaded machine takes. At most 30 s.
    settle() {
        local window=$1 shot=$2 unlike=${3:-} alike=0 previous=$work/settle-previous.png
        import -window "$window" "$previous"
        for _ in $(seq 60); do
            sleep 0.5
            import -window "$window" "$shot"
            if [ "$(pixels_apart "$shot" "$previous")" = 0 ] && { [ -z "$unlike" ] || [ "$(pixels_apart "$shot" "$unlike")" != 0 ]; }; then
                alike=$((alike + 1))
                [ "$alike" -lt 2 ] || return 0
            else
                alike=0
            fi
            cp "$shot" "$previous"
        done
        fail "${shot##*/}: the window did not settle in 30 s${unlike:+ into something unlike ${unlike##*/}}"
    }

    # shoot NAME: starts the virtual sensor (the command in the array sim) and the window (tool),
    # and shoots the window idle and after one query (单次), into NAME-idle.png and
    # NAME-answered.png.
    shoot() {
        local name=$1 sim_pid tool_pid window
        "${sim[@]}" --lux 500 --seed 1 --baud 9600 >"$work/$name-sim.log" 2>&1 &
        sim_pid=$!
        pids+=("$sim_pid")
        for _ in $(seq 100); do grep -q ' -> /dev/pts/' "$work/$name-sim.log" && break; sleep 0.05; done
        "${tool[@]}" >"$work/$name-tool.log" 2>&1 &
        tool_pid=$!
        pids+=("$tool_pid")
        window=
        for _ in $(seq 100); do
            window=$(xdotool search --onlyvisible --pid "$tool_pid" 2>/dev/null | head -1) && [ -n "$window" ] && break
            sleep 0.1
        done
        [ -n "$window" ] || fail "$name: no window ($(cat "$work/$name-tool.log"))"
        settle "$window" "$work/$name-idle.png"
        xdotool mousemove --window "$window" 280 484 click 1
        settle "$window" "$work/$name-answered.png" "$work/$name-idle.png"
        kill "$tool_pid" "$sim_pid" 2>/dev/null || true
        wait "$tool_pid" "$sim_pid" 2>/dev/null || true
    }
    # chroot and env each run the next program in their own process: the pids are the programs'.
    sim=("${chrooted[@]}" /usr/bin/kv4730-sim)
    tool=("${chrooted[@]}" DISPLAY="$display" /usr/bin/kv4730-tool)
    shoot installed
    outside=(env -i PATH="$PATH" HOME="$work" LANG=C.UTF-8 TZ=UTC DISPLAY="$display" FONTCONFIG_FILE="$work/fonts.conf")
    sim=("${outside[@]}" "$build/kv4730-sim" --dir "$work/tree")
    tool=("${outside[@]}" "$work/tree/kv4730-tool")
    shoot build-tree
    verdict=0
    for state in idle answered; do
        for name in installed build-tree; do
            if [ "$state" = answered ]; then convert "$work/$name-$state.png" "${mask[@]}" "$work/$name-$state-compared.png"
            else cp "$work/$name-$state.png" "$work/$name-$state-compared.png"; fi
        done
        differing=$(compare -metric AE "$work/installed-$state-compared.png" "$work/build-tree-$state-compared.png" \
                    "$work/difference-$state.png" 2>&1 >/dev/null || true)
        echo "install-test.sh: the installed window $state against the build tree's: $differing pixels differ"
        [ "$differing" = 0 ] || verdict=1
    done
    if [ -n "$shots" ]; then
        cp "$work"/installed-idle.png "$work"/installed-answered.png "$work"/build-tree-idle.png \
           "$work"/build-tree-answered.png "$work"/difference-*.png "$shots/"
        echo "install-test.sh: shots in $shots"
    fi
    [ "$verdict" = 0 ] || fail "the installed window does not look as the build tree's (the shots show where)"
    exit 0
fi

deb=$(cd "$(dirname "$1")" && pwd)/${1##*/}
[ -f "$deb" ] || fail "no package $1"
[ "${KV4730_SKIP_INSTALL_TEST:-0}" = 0 ] || skip "KV4730_SKIP_INSTALL_TEST is set"
[ "$(id -u)" -eq 0 ] || skip "a chroot needs root (run as root, or with sudo)"
command -v debootstrap >/dev/null || skip "debootstrap is missing (tools/deps.sh: KV4730_INSTALL_TEST_PACKAGES)"
command -v unshare >/dev/null || skip "unshare is missing"
unshare --mount true 2>/dev/null || skip "no mount namespace can be made here (unshare --mount)"

# One run at a time uses the cache: the bare system, the packages and lists apt fetched. A copy
# of the system that is there when the lock is had is a leftover of a run that was killed.
mkdir -p "$cache" "$archives" "$lists"
exec 9>"$cache/lock"
flock 9
rm -rf "$cache"/root.??????

# The bare system, made once. It counts as made only once debootstrap has finished.
if [ ! -f "$base/.kv4730-made" ]; then
    echo "install-test.sh: making a bare Debian 12 in $base (once)"
    rm -rf "$base.partial"
    started=$SECONDS
    if ! debootstrap --variant=minbase --include=man-db "$suite" "$base.partial" "$mirror" >"$cache/debootstrap.log" 2>&1; then
        tail -5 "$cache/debootstrap.log"
        rm -rf "$base.partial"
        skip "debootstrap of $suite from $mirror failed (log: $cache/debootstrap.log)"
    fi
    # The updates a fresh install gets, as the installer sets them up.
    cat >"$base.partial/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb http://deb.debian.org/debian-security $suite-security main
EOF
    rm -f "$base.partial"/var/cache/apt/archives/*.deb
    touch "$base.partial/.kv4730-made"
    rm -rf "$base"
    mv "$base.partial" "$base"
    echo "install-test.sh: made in $((SECONDS - started)) s"
fi

root=$(mktemp -d "$cache/root.XXXXXX")
trap 'rm -rf "$root"' EXIT
cp -a "$base/." "$root/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
unshare --mount --propagation private "$0" ${build:+--build-dir "$build"} ${shots:+--shots "$shots"} --inside "$root" "$deb"
