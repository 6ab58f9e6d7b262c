#!/usr/bin/env bash
# tests/windows/wine_checks.sh: builds the Windows programs and their installer (tools/windows.sh)
# and checks them under Wine, in a Wine prefix of their own under build-windows/wine-checks/,
# beside the Linux virtual sensor on a pseudo-terminal that the prefix knows as COM4. Needs the
# Linux build (build/kv4730-sim, build/kv4730-tool), which ./test.sh makes first.
#
# Each check prints PASS, FAIL or XFAIL (a failure expected, with its reason; it turns into a
# PASS the day the Wine in use can do it). The last line counts them; the exit status is 1 when
# any check failed.
set -euo pipefail
KV4730_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$KV4730_ROOT/tools/deps.sh"
kv4730_install_missing $KV4730_WINE_PACKAGES

"$KV4730_ROOT/tools/windows.sh"
out=$KV4730_ROOT/build-windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/build/CMakeCache.txt")
stage=$out/stage/kv4730-tool-$version-win64
setup=$out/kv4730-tool-$version-win64-setup.exe
linux=$KV4730_ROOT/build
[ -x "$linux/kv4730-sim" ] && [ -x "$linux/kv4730-tool" ] ||
    { echo "wine_checks.sh: build the Linux programs first (./test.sh does)" >&2; exit 1; }

work=$out/wine-checks
rm -rf "$work"
mkdir -p "$work/sim"
# No Mono or Gecko to offer to install, nothing said about Wine's own workings.
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=:$((200 + RANDOM % 100))
export DISPLAY=$display

xvfb_pid= sim_pid= tool_pid= linux_pid=
finish() {
    for pid in $tool_pid $linux_pid $sim_pid; do kill "$pid" 2>/dev/null || true; done
    timeout 20 wineserver -k 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap finish EXIT

passed=0 failed=0 xfailed=0
pass() { echo "PASS   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL   $1${2:+: $2}"; failed=$((failed + 1)); }
# xfail CHECK REASON: a check known to fail here, for the reason given.
xfail() { echo "XFAIL  $1 (expected: $2)"; xfailed=$((xfailed + 1)); }
# wait_for SECONDS COMMAND...: until the command succeeds, or false after the time.
wait_for() {
    local tries=$(($1 * 10)); shift
    until "$@"; do
        tries=$((tries - 1)); [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
wait_for 10 xdpyinfo >/dev/null 2>&1 || { echo "wine_checks.sh: no X display" >&2; exit 1; }
start=$(date +%s)
timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
timeout 60 wineserver -w
echo "wine: $(wine --version), prefix made in $(( $(date +%s) - start )) s"
win_path() { winepath -u "$1" 2>/dev/null; }
appdata=$(win_path "$(timeout 30 wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
[ -n "$appdata" ] && [ -d "$appdata" ] || { echo "wine_checks.sh: no %APPDATA% in the prefix" >&2; exit 1; }

# start_sim: a fresh virtual sensor (no bytes left on its line from an earlier check), its
# pseudo-terminal as the prefix's COM4.
start_sim() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; fi
    rm -f "$work/sim/COM4"
    "$linux/kv4730-sim" --com 4 --dir "$work/sim" --lux 500 --baud 9600 >>"$work/sim.log" 2>&1 &
    sim_pid=$!
    wait_for 10 test -e "$work/sim/COM4" || { echo "wine_checks.sh: the virtual sensor made no COM4" >&2; exit 1; }
    ln -sfn "$(readlink -f "$work/sim/COM4")" "$WINEPREFIX/dosdevices/com4"
}
start_sim
# A port that names nothing: no link at all.
rm -f "$WINEPREFIX/dosdevices/com9"

# run_cli NAME EXE ARGS...: the command line with its outputs in $work/NAME.out and .err;
# its exit status in $status.
run_cli() {
    local name=$1 exe=$2; shift 2
    status=0
    timeout 60 wine "$exe" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null || status=$?
}
cli=$stage/kv4730-cli.exe

# The window is a GUI program (no console of its own), the command line a console one.
subsystem() { grep -o '(Windows [A-Z]*)' <(x86_64-w64-mingw32-objdump -p "$1" | grep '^Subsystem'); }
if [ "$(subsystem "$stage/kv4730-tool.exe")" = "(Windows GUI)" ] && [ "$(subsystem "$cli")" = "(Windows CUI)" ]; then
    pass "kv4730-tool.exe is a Windows GUI program, kv4730-cli.exe a console program"
else
    fail "subsystems" "kv4730-tool.exe $(subsystem "$stage/kv4730-tool.exe"), kv4730-cli.exe $(subsystem "$cli")"
fi
# The zip holds the staged files, and no marker: unpacked, the programs keep comm.set beside them.
zip_files=$(unzip -Z1 "$out/kv4730-tool-$version-win64.zip" | grep -v '/$' | sort)
stage_files=$( (cd "$out/stage" && find . -type f | sed 's|^\./||') | sort)
if [ "$zip_files" = "$stage_files" ] && ! grep -q installed-layout <<<"$zip_files"; then
    pass "the zip holds the $(wc -l <<<"$zip_files") files the installer installs, without the installed-layout marker"
else
    fail "the zip's files" "$(diff <(echo "$zip_files") <(echo "$stage_files") | head -5)"
fi

# --help and --version: exit 0, and the help names Windows' places and ports.
run_cli help "$cli" --help
if [ "$status" -eq 0 ] && grep -qF '%APPDATA%\kv4730-tool' "$work/help.out" && grep -qF 'COM1' "$work/help.out" &&
   grep -qF 'Ctrl-Break' "$work/help.out" && ! grep -qE '/dev/tty|\.config|SIGHUP' "$work/help.out"; then
    pass "kv4730-cli.exe --help: exit 0, names %APPDATA%\\kv4730-tool, COM1 and Ctrl-Break, no Linux places or signals"
else
    fail "kv4730-cli.exe --help" "exit $status, $(head -c 300 "$work/help.out" "$work/help.err")"
fi
run_cli version "$cli" --version
if [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/version.out")" = "kv4730-cli $version" ]; then
    pass "kv4730-cli.exe --version: exit 0, kv4730-cli $version"
else
    fail "kv4730-cli.exe --version" "exit $status, $(cat "$work/version.out" "$work/version.err")"
fi

# A port that does not exist: exit 3, and the reason.
run_cli missing "$cli" read --port COM9 --baud 9600
if [ "$status" -eq 3 ] && grep -q 'COM9' "$work/missing.err" && grep -q 'does not exist' "$work/missing.err"; then
    pass "kv4730-cli.exe read --port COM9 (no such port): exit 3, \"$(tr -d '\r' <"$work/missing.err" | head -1)\""
else
    fail "kv4730-cli.exe read --port COM9" "exit $status, $(cat "$work/missing.err")"
fi

# The progress line of a scan, on the prefix's console: no escape sequences.
run_cli scan "$cli" scan --port COM4 --baud 9600 --from 1 --to 2
if ! grep -q $'\x1b' "$work/scan.err"; then
    pass "kv4730-cli.exe scan: no escape sequences on standard error"
else
    fail "kv4730-cli.exe scan" "escape sequences on standard error"
fi

# Ctrl-C (Wine turns SIGINT into the console's Ctrl-C event) ends a watch with its summary.
status=0
timeout 60 wine "$cli" watch --port COM4 --baud 9600 --interval 100 --timeout 200 \
    >"$work/watch.out" 2>"$work/watch.err" </dev/null &
watch_pid=$!
if wait_for 20 grep -q ' 1 ' "$work/watch.out"; then
    kill -INT "$watch_pid" 2>/dev/null || true
fi
wait "$watch_pid" || status=$?
# A watch that got no answer (the receive path below) ends with the code of its last failure, 4.
if { [ "$status" -eq 0 ] || [ "$status" -eq 4 ]; } && grep -q 'kv4730-cli: watch: ' "$work/watch.err"; then
    pass "kv4730-cli.exe watch, Ctrl-C: exit $status, \"$(grep 'watch: ' "$work/watch.err" | tr -d '\r' | tail -1)\""
else
    fail "kv4730-cli.exe watch, Ctrl-C" "exit $status, $(tail -3 "$work/watch.err")"
fi

# The receive path. Wine 8 never completes QSerialPort's WaitCommEvent on a pseudo-terminal
# (its TIOCMGET fails there), so the reply that the sensor sends is never reported to Qt, though
# a plain ReadFile would get its bytes. On a real Windows machine QSerialPort receives.
receive_reason="Wine $(wine --version | sed 's/^wine-//') does not complete WaitCommEvent on a pseudo-terminal"
# The sensor's reply to station 1's measurement query: 500 lux (0x01F4).
reply='TX 01 03 02 01 F4 B8 53'
# sent_since LINE: the sensor's log after LINE shows the reply on the line.
sent_since() { tail -n +$(($1 + 1)) "$work/sim.log" | grep -qF "$reply"; }
seen=$(wc -l <"$work/sim.log")
run_cli read "$cli" read --port COM4 --baud 9600 --timeout 1000 --retries 0
if [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/read.out")" = 500 ]; then
    pass "kv4730-cli.exe read on COM4: 500 lux"
elif [ "$status" -eq 4 ] && sent_since "$seen"; then
    xfail "kv4730-cli.exe read on COM4: no reply (exit 4), though the sensor sent it" "$receive_reason"
else
    fail "kv4730-cli.exe read on COM4" "exit $status, $(cat "$work/read.out" "$work/read.err")"
fi

# The installer, silent: every staged file lands in Program Files, with the marker, the
# uninstaller, the menu entry and the uninstall entry.
status=0
timeout 120 wine "$setup" /S || status=$?
timeout 60 wineserver -w || true
installed=$WINEPREFIX/drive_c/Program\ Files/kv4730-tool
menu_entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KV4730 Light Sensor Tool.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kv4730-tool'
missing_files=$( (cd "$stage" && find . -type f) | while read -r f; do [ -f "$installed/$f" ] || echo "$f"; done)
if [ "$status" -eq 0 ] && [ -z "$missing_files" ] && [ -f "$installed/installed-layout" ] &&
   [ -f "$installed/uninstall.exe" ] && [ -f "$menu_entry" ] &&
   timeout 30 wine reg query "$uninstall_key" /v QuietUninstallString >/dev/null 2>&1; then
    pass "setup.exe /S: $(find "$installed" -type f | wc -l) files in C:\\Program Files\\kv4730-tool, the menu entry and the uninstall entry"
else
    fail "setup.exe /S" "exit $status; missing: ${missing_files:-none}; menu entry $( [ -f "$menu_entry" ] && echo there || echo missing)"
fi

# The installed command line looks for comm.set in %APPDATA%\kv4730-tool, not beside itself.
run_cli installed-settings "$installed/kv4730-cli.exe" read
if [ "$status" -eq 2 ] && grep -qF 'AppData\Roaming\kv4730-tool\comm.set' "$work/installed-settings.err"; then
    pass "installed kv4730-cli.exe: looks for %APPDATA%\\kv4730-tool\\comm.set"
else
    fail "installed kv4730-cli.exe settings place" "exit $status, $(cat "$work/installed-settings.err")"
fi

# The window: the Linux one first, beside a fresh sensor, for the comparison.
start_sim
printf '4,9600\r\n' >"$work/comm.set"
mkdir -p "$work/linux"
cp "$linux/kv4730-tool" "$work/linux/"
cp "$work/comm.set" "$work/linux/comm.set"
ln -sfn "$(readlink -f "$work/sim/COM4")" "$work/linux/COM4"
# find_window PID: the first visible window of the process, in $window.
find_window() {
    local pid=$1
    window=
    wait_for 60 eval 'window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1); [ -n "$window" ]'
}
QT_QPA_PLATFORM=xcb "$work/linux/kv4730-tool" >"$work/linux.log" 2>&1 &
linux_pid=$!
find_window "$linux_pid" || { echo "wine_checks.sh: no Linux window" >&2; exit 1; }
sleep 2
import -window "$window" "$work/linux.png"
linux_caption=$(xdotool getwindowname "$window")
kill "$linux_pid"; wait "$linux_pid" 2>/dev/null || true; linux_pid=
start_sim

# The installed window, its comm.set in %APPDATA%\kv4730-tool: COM4 at 9600 baud.
mkdir -p "$appdata/kv4730-tool"
cp "$work/comm.set" "$appdata/kv4730-tool/comm.set"
frames_win='C:\kv4730-frames.log'
frames=$(win_path "$frames_win")
timeout 300 wine "$installed/kv4730-tool.exe" --log-frames "$frames_win" >"$work/tool.log" 2>&1 &
tool_pid=$!
window=
wait_for 60 eval 'window=$(xdotool search --onlyvisible --name "^KV4730" 2>/dev/null | head -1); [ -n "$window" ]' || true
if [ -z "$window" ]; then
    fail "kv4730-tool.exe starts" "no window; $(tail -5 "$work/tool.log")"
else
    sleep 3
    import -window "$window" "$work/wine.png"
    pass "kv4730-tool.exe starts: window \"$(xdotool getwindowname "$window")\""

    # Places and pictures that neither the fonts nor the style (Fusion on Linux, Windows' own on
    # Windows) change: the client area's size, the caption, and the regions of the form that
    # hold no text and no styled control (font_free_regions.txt: the lamps, the slanted line,
    # the grounds of panels and window), pixel for pixel.
    size_linux=$(identify -format '%wx%h' "$work/linux.png")
    size_wine=$(identify -format '%wx%h' "$work/wine.png")
    if [ "$size_linux" = "$size_wine" ] && [ "$size_wine" = 919x653 ]; then
        pass "window client area: $size_wine, as on Linux"
    else
        fail "window client area" "Wine $size_wine, Linux $size_linux"
    fi
    if [ "$(xdotool getwindowname "$window")" = "$linux_caption" ]; then
        pass "window caption as on Linux"
    else
        fail "window caption" "Wine \"$(xdotool getwindowname "$window")\", Linux \"$linux_caption\""
    fi
    regions=$KV4730_ROOT/tests/windows/font_free_regions.txt
    region_failures=
    while read -r region name; do
        convert "$work/linux.png" -crop "$region" +repage "$work/region-linux.png"
        convert "$work/wine.png" -crop "$region" +repage "$work/region-wine.png"
        differing=$(compare -metric AE "$work/region-linux.png" "$work/region-wine.png" null: 2>&1 || true)
        [ "$differing" = 0 ] || region_failures+=" $name ($differing of ${region%%+*} pixels differ)"
    done <"$regions"
    if [ -z "$region_failures" ]; then
        pass "window: $(grep -c . "$regions") regions without text ($(cut -d' ' -f2 "$regions" | paste -sd' ')) as on Linux, pixel for pixel"
    else
        fail "window regions without text" "$region_failures"
    fi

    # 单次: one measurement query for the station in the window (1) on the line.
    seen=$(wc -l <"$work/sim.log")
    xdotool mousemove --window "$window" 280 484 click 1
    request='01 03 00 00 00 01 84 0A'
    if wait_for 10 eval 'grep -q "RX $request" <(tail -n +$((seen + 1)) "$work/sim.log")'; then
        pass "单次 under Wine, COM4 from %APPDATA%\\kv4730-tool\\comm.set: the sensor receives $request"
        sleep 1
        import -window "$window" "$out/kv4730-tool-wine.png"
    else
        fail "单次 under Wine" "the sensor's log: $(tail -n +$((seen + 1)) "$work/sim.log" | head -3)"
    fi
    # The window's own frame log shows the reply once QSerialPort reports it (see above).
    if wait_for 5 eval 'grep -q "RX" "$frames" 2>/dev/null'; then
        pass "单次 under Wine: the window receives the reply"
    elif sent_since "$seen"; then
        xfail "单次 under Wine: the window receives no reply, though the sensor sent it" "$receive_reason"
    else
        fail "单次 under Wine" "the sensor sent no reply: $(tail -n +$((seen + 1)) "$work/sim.log" | head -3)"
    fi
    # The installed window found its settings in %APPDATA% (COM4 above), and added nothing to
    # its own folder.
    added=$(comm -13 <( (cd "$stage" && find . -type f; echo ./installed-layout; echo ./uninstall.exe) | sort) \
                     <( (cd "$installed" && find . -type f) | sort))
    if [ -z "$added" ]; then
        pass "installed kv4730-tool.exe: nothing added to C:\\Program Files\\kv4730-tool"
    else
        fail "installed kv4730-tool.exe" "added to its folder: $added"
    fi
fi
kill "$tool_pid" 2>/dev/null || true
wait "$tool_pid" 2>/dev/null || true
tool_pid=
timeout 60 wineserver -w || true

# The uninstaller, silent: the folder, the menu entry and the uninstall entry go; the user's
# settings stay.
status=0
timeout 120 wine "$installed/uninstall.exe" /S || status=$?
timeout 60 wineserver -w || true
if [ "$status" -eq 0 ] && [ ! -e "$installed" ] && [ ! -e "$menu_entry" ] &&
   ! timeout 30 wine reg query "$uninstall_key" >/dev/null 2>&1 && [ -f "$appdata/kv4730-tool/comm.set" ]; then
    pass "uninstall.exe /S: folder, menu entry and uninstall entry removed; %APPDATA%\\kv4730-tool\\comm.set kept"
else
    fail "uninstall.exe /S" "exit $status; left: $(find "$installed" 2>/dev/null | head -5)"
fi

echo "Windows checks under Wine: $xfailed expected failures"
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
