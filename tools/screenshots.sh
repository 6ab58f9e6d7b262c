#!/usr/bin/env bash
# tools/screenshots.sh BUILD_DIR OUT_DIR [LOCALE]
# Shows the window of BUILD_DIR/kv4730-tool on a virtual X display beside the virtual sensor
# at a fixed light level, drives it through one fixed sequence and saves the window after each
# step as OUT_DIR/<step>.png. Two builds shot this way compare pixel for pixel:
#     tools/screenshots.sh /path/to/other/build /tmp/a
#     tools/screenshots.sh build /tmp/b
#     for f in /tmp/a/*.png; do compare -metric AE "$f" "/tmp/b/${f##*/}" null:; echo " ${f##*/}"; done
# The counters and the trend depend on how many ticks fell in a wait; those regions are painted
# over in the shots taken while or after polling (OUT_DIR/unmasked/ keeps them as shown). The
# program runs from a copy in a directory of its own, so that its settings and port link stay
# out of BUILD_DIR. The program runs under LOCALE (LANG; the other locale variables cleared):
# C.UTF-8 unless given, which shows the window in Chinese; en_US.UTF-8 shows it in English.
set -euo pipefail
KV4730_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$KV4730_ROOT/tools/deps.sh"
kv4730_install_missing $KV4730_SCREENSHOT_PACKAGES

build=$(cd "$1" && pwd)
mkdir -p "$2/unmasked"
out=$(cd "$2" && pwd)
locale=${3:-C.UTF-8}
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))

xvfb_pid= sim_pid= tool_pid=
finish() {
    for pid in $tool_pid $sim_pid $xvfb_pid; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

cp "$build/kv4730-tool" "$work/"
printf '4,9600\r\n' >"$work/comm.set"
"$build/kv4730-sim" --com 4 --dir "$work" --lux 500 --baud 9600 >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$work/COM4" ] && break; sleep 0.05; done

# start_tool WHAT: starts the program and waits for its window, then for its first paints.
start_tool() {
    env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$locale" "$work/kv4730-tool" >"$work/tool.log" 2>&1 &
    tool_pid=$!
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$tool_pid" 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "screenshots.sh: no window $1" >&2; exit 1; }
    sleep 2
}
start_tool "beside the sensor"

# Places in the window's client area, from the form: x y (centre of a button or box).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# The counters (lblErrCounter, lblCounter), and inside the trend the plot, whose line's length
# follows the time polled, and the times under it. The trend's statistics and scale stay.
moving='-fill magenta -draw "rectangle 504,88 624,104" -draw "rectangle 53,206 396,391" -draw "rectangle 24,393 400,408"'
# While polling, also the lamps, the lux box and txtState, which change with every exchange.
exchanging='-draw "rectangle 432,88 491,104" -draw "rectangle 144,120 336,171" -draw "rectangle 72,568 896,608"'
shot() {
    import -window "$window" "$out/unmasked/$1.png"
    cp "$out/unmasked/$1.png" "$work/raw.png"
    case "${2:-}" in
    masked) eval convert "$work/raw.png" "$moving" "$out/$1.png" ;;
    polling) eval convert "$work/raw.png" "$moving" "$exchanging" "$out/$1.png" ;;
    *) cp "$work/raw.png" "$out/$1.png" ;;
    esac
}

shot idle
click 424 484          # 循环, at the interval box's 1000 ms
sleep 3
shot polling polling
click 564 484          # 停止
sleep 1
shot stopped masked
kill -STOP "$sim_pid"  # the sensor holds its reply: the value box stays red, the lamp yellow
click 280 484          # 单次
sleep 1
shot awaiting masked
kill -CONT "$sim_pid"
sleep 1
shot answered masked
click 240 146          # into the lux box: its frame as the focused box draws it
sleep 0.5
shot focused masked
# The window again with no sensor behind COM4: a query finds the port closed, says so in a box
# (closed with Return) and raises the red lamp, whose corners show the lamps beneath it.
kill "$tool_pid" "$sim_pid"
wait "$tool_pid" "$sim_pid" 2>/dev/null || true
tool_pid= sim_pid=
rm -f "$work/COM4"
start_tool "without a sensor"
click 280 484          # 单次
sleep 1
xdotool key Return
sleep 1
shot port-closed
