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
# No Mono or Gecko to offer to install, nothing said about Wine's own workings, and no menu
# builder: it would copy the prefix's menu entries and icons into the Linux user's own menus.
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Where Wine's menu builder writes on the Linux side; the last check finds nothing new there.
linux_desktop_places=("${XDG_DATA_HOME:-$HOME/.local/share}"/{applications,icons,desktop-directories,mime}
                      "${XDG_CONFIG_HOME:-$HOME/.config}/menus")
touch "$work/started"
# The Windows of a Chinese user: Wine takes its user's locale and display language from the Linux
# locale, here one of the checks' own (LOCPATH: the machine's locales stay as they are). One check
# below starts the window under an English one.
mkdir -p "$work/locale"
for locale in zh_CN en_US; do
    localedef -i "$locale" -f UTF-8 "$work/locale/$locale.UTF-8" 2>/dev/null ||
        { echo "wine_checks.sh: localedef cannot make $locale.UTF-8 (Debian: locales)" >&2; exit 1; }
done
export LOCPATH=$work/locale
# (This shell's own setlocale does not see LOCPATH, and would say so.)
{ export LC_ALL=zh_CN.UTF-8; } 2>/dev/null
display=:$((200 + RANDOM % 100))
export DISPLAY=$display

xvfb_pid= sim_pid= tool_pid= linux_pid= ser2net_pid=
finish() {
    for pid in $tool_pid $linux_pid $ser2net_pid $sim_pid; do kill "$pid" 2>/dev/null || true; done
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

# The Qt licence statement names what this build used: the qt6-base version of the host's tools,
# each file of Debian's source package with its SHA-256, each patch applied and each option, as
# the Qt prefix recorded them, and the SHA-256 of the Qt Serial Port tarball; the DLLs are of
# that Qt version; and the zip holds the same statement.
statement=$stage/QT-LICENSE-AND-SOURCE.txt
qt_prefix=$(cat "$out/qt-prefix")
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
serialport_tarball=${KV4730_QTSERIALPORT_SOURCE:-$KV4730_ROOT/third_party/qtserialport-everywhere-src-6.4.2.tar.xz}
statement_missing=
# names LINE...: each line that the statement does not hold.
names() { local line; for line in "$@"; do grep -qF -- "$line" <(tr -d '\r' <"$statement") || echo "$line"; done; }
statement_missing=$(names "qt6-base, version $qt_version" "LGPL-3.0" "$(sha256sum "$serialport_tarball" | cut -d' ' -f1)" \
    "$(sha256sum "$qt_prefix"/source/qt6-base_*.dsc | cut -d' ' -f1)" \
    $(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$qt_prefix"/source/qt6-base_*.dsc | cut -d' ' -f2) \
    $(grep -v -e '^#' -e '^[[:space:]]*$' "$qt_prefix/source/qt6-base-patches") $(cat "$qt_prefix/source/qt6-base-options") \
    $(cat "$qt_prefix/source/qtserialport-options"))
qt_upstream=${qt_version%%+*}
dll_versions=$(for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network Qt6SerialPort; do
                   strings -el "$stage/$dll.dll" | grep -A1 -x FileVersion | tail -1; done | sort -u)
if [ -z "$statement_missing" ] && [ "$dll_versions" = "$qt_upstream.0" ] &&
   cmp -s "$statement" <(unzip -p "$out/kv4730-tool-$version-win64.zip" "kv4730-tool-$version-win64/QT-LICENSE-AND-SOURCE.txt"); then
    pass "QT-LICENSE-AND-SOURCE.txt: LGPL-3.0, qt6-base $qt_version with its files, $(grep -cv -e '^#' -e '^[[:space:]]*$' "$qt_prefix/source/qt6-base-patches") patches and options, the Qt Serial Port tarball's SHA-256, as built; the DLLs are Qt $qt_upstream; the zip's is the same"
else
    fail "QT-LICENSE-AND-SOURCE.txt" "does not name: ${statement_missing:-nothing missing}; DLL versions: $dll_versions"
fi

# --help and --version: exit 0, and the help names Windows' places and ports.
run_cli help "$cli" --help
if [ "$status" -eq 0 ] && grep -qF '%APPDATA%\kv4730-tool' "$work/help.out" && grep -qF 'COM1' "$work/help.out" &&
   grep -qF 'Ctrl-Break' "$work/help.out" && ! grep -qE '/dev/tty|\.config|SIGHUP|On Linux' "$work/help.out" &&
   ! grep -qE -- '--(mqtt|metrics|ha-discovery)|MQTT' "$work/help.out"; then
    pass "kv4730-cli.exe --help: exit 0, names %APPDATA%\\kv4730-tool, COM1 and Ctrl-Break; no Linux places or signals, no --mqtt, --metrics or --ha-discovery (not in this build)"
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

# The receive path. QSerialPort waits for received bytes with an overlapped WaitCommEvent and
# starts its ReadFile only when the completion packet of that wait reaches its I/O completion
# port. Wine 8's serial code posts no such packet for WaitCommEvent on any serial device (it does
# for reads and writes; on a pseudo-terminal it also cancels the wait within about 1 ms, its
# TIOCMGET failing there), so the reply that the sensor sends is never read, though a ReadFile
# would get its bytes. These runs are the expected failures; the hooked ones below pass.
receive_reason="Wine $(wine --version | sed 's/^wine-//') posts no completion packet for WaitCommEvent, which QSerialPort waits for before it reads"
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

# The receive path with receive_hook.dll in the unchanged program (receive_hook/: it stands in
# for Windows' own completion of WaitCommEvent(EV_RXCHAR), polling ClearCommError every 2 ms and
# posting the packet Windows posts; reads and writes stay Wine's). Built here, for the checks.
hook=$work/hook
mkdir -p "$hook"
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -municode -s -o "$hook/hooked_start.exe" "$KV4730_ROOT/tests/windows/receive_hook/hooked_start.c"
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -shared -s -o "$hook/receive_hook.dll" "$KV4730_ROOT/tests/windows/receive_hook/receive_hook.c"
hook_dll=$(winepath -w "$hook/receive_hook.dll" 2>/dev/null)
# run_hooked NAME EXE ARGS...: run_cli, with the hook loaded into EXE.
run_hooked() {
    local name=$1 exe=$2; shift 2
    run_cli "$name" "$hook/hooked_start.exe" "$hook_dll" "$(winepath -w "$exe" 2>/dev/null)" "$@"
}
start_sim
run_hooked hooked-read "$cli" read --port COM4 --baud 9600 --timeout 1000 --retries 0 -v
# -v shows the frames, nothing of low latency, which Windows has no request for, and the USB
# adapter's usual 16 ms allowed for, Windows showing no adapter's latency timer.
if [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/hooked-read.out")" = 500 ] && grep -qF "RX ${reply#TX }" "$work/hooked-read.err" &&
   ! grep -qi 'low latency' "$work/hooked-read.err" && grep -qF 'adapter allowance 16 ms' "$work/hooked-read.err"; then
    pass "hooked kv4730-cli.exe read -v on COM4: 500 lux, exit 0, the reply's frame shown, no word of low latency, 16 ms for the adapter"
else
    fail "hooked kv4730-cli.exe read on COM4" "exit $status, $(cat "$work/hooked-read.out" "$work/hooked-read.err")"
fi
run_hooked hooked-watch "$cli" watch --port COM4 --baud 9600 --count 5 --interval 100 --timeout 1000
if [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/hooked-watch.out" | grep -c ' 1 500$')" -eq 5 ] &&
   grep -qF 'answered 5, missed 0' "$work/hooked-watch.err"; then
    pass "hooked kv4730-cli.exe watch --count 5: 5 readings of 500 lux, \"$(grep 'watch: ' "$work/hooked-watch.err" | tr -d '\r')\""
else
    fail "hooked kv4730-cli.exe watch --count 5" "exit $status, $(head -c 400 "$work/hooked-watch.out" "$work/hooked-watch.err")"
fi
run_hooked hooked-get "$cli" get scale --port COM4 --baud 9600 --timeout 1000
# The virtual sensor's scale is 1.
if [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/hooked-get.out")" = 1.0000 ]; then
    pass "hooked kv4730-cli.exe get scale: 1.0000"
else
    fail "hooked kv4730-cli.exe get scale" "exit $status, $(cat "$work/hooked-get.out" "$work/hooked-get.err")"
fi
# Each station waited for as long as the virtual sensor may take (up to 50 ms).
run_hooked hooked-scan "$cli" scan --port COM4 --baud 9600 --from 1 --to 3 --turnaround 60
# A finding: station, rate, lux, then what the scan measured of it.
if [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/hooked-scan.out" | cut -d' ' -f1-3)" = "1 9600 500" ]; then
    pass "hooked kv4730-cli.exe scan --from 1 --to 3: station 1 alone, at 9600 baud"
else
    fail "hooked kv4730-cli.exe scan --from 1 --to 3" "exit $status, $(cat "$work/hooked-scan.out" "$work/hooked-scan.err")"
fi

# The installer, silent: every staged file lands in Program Files, with the marker, the
# uninstaller, the menu entry and the uninstall entry.
status=0
timeout 120 wine "$setup" /S || status=$?
timeout 60 wineserver -w || true
installed=$WINEPREFIX/drive_c/Program\ Files/kv4730-tool
menu_entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KV4730 Light Sensor Tool/KV4730 Light Sensor Tool.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kv4730-tool'
missing_files=$( (cd "$stage" && find . -type f) | while read -r f; do [ -f "$installed/$f" ] || echo "$f"; done)
if [ "$status" -eq 0 ] && [ -z "$missing_files" ] && [ -f "$installed/installed-layout" ] &&
   [ -f "$installed/uninstall.exe" ] && [ -f "$menu_entry" ] && [ -f "${menu_entry%/*}/Qt licence and source.lnk" ] &&
   cmp -s "$statement" "$installed/QT-LICENSE-AND-SOURCE.txt" &&
   timeout 30 wine reg query "$uninstall_key" /v QuietUninstallString >/dev/null 2>&1 &&
   timeout 30 wine reg query "$uninstall_key" /v Publisher 2>/dev/null | grep -q 'KV4730 Tool Project'; then
    pass "setup.exe /S: $(find "$installed" -type f | wc -l) files in C:\\Program Files\\kv4730-tool, the program and the Qt statement in the menu, the uninstall entry with its Publisher"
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

# Network lines: Debian's ser2net in front of the virtual sensor, its raw TCP on a free port of
# the loopback. A socket's reads need no WaitCommEvent: the replies come in without the hook.
listening() { [ -n "$(ss -Htln "sport = :$1")" ]; }
# start_ser2net: a fresh sensor and a ser2net in front of it, at $net_url.
start_ser2net() {
    start_sim
    net_port=$((20000 + RANDOM % 40000))
    while listening "$net_port"; do net_port=$((20000 + RANDOM % 40000)); done
    net_url=tcp://127.0.0.1:$net_port
    # "local": the pseudo-terminal has no modem lines to wait for.
    printf 'connection: &raw\n  accepter: tcp,127.0.0.1,%s\n  connector: serialdev,%s,9600n81,local\n' \
        "$net_port" "$(readlink -f "$work/sim/COM4")" >"$work/ser2net.yaml"
    "$(PATH=$PATH:/usr/sbin command -v ser2net)" -n -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >>"$work/ser2net.log" 2>&1 &
    ser2net_pid=$!
    wait_for 10 listening "$net_port" || { echo "wine_checks.sh: ser2net does not listen: $(cat "$work/ser2net.log")" >&2; exit 1; }
}
stop_ser2net() {
    kill "$ser2net_pid" 2>/dev/null || true
    wait "$ser2net_pid" 2>/dev/null || true
    ser2net_pid=
}
start_ser2net
run_cli net-read "$cli" read --port "$net_url" --baud 9600 --timeout 1000 --retries 0 -v
if [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/net-read.out")" = 500 ] && grep -qF "connected to $net_url" "$work/net-read.err" &&
   grep -qF "RX ${reply#TX }" "$work/net-read.err"; then
    pass "kv4730-cli.exe read --port $net_url (ser2net): 500 lux, exit 0, \"$(grep -o 'connected to [^;]*' "$work/net-read.err" | head -1)\""
else
    fail "kv4730-cli.exe read --port $net_url" "exit $status, $(cat "$work/net-read.out" "$work/net-read.err")"
fi
# A file COM4 of that URL in %APPDATA%\kv4730-tool makes port 4 that line, before the prefix's
# own COM4 (the sensor's pseudo-terminal too, but one whose replies Wine does not deliver) and
# though COM4 in any folder is Windows' name of the device.
mkdir -p "$appdata/kv4730-tool"
printf '%s\r\n' "$net_url" >"$appdata/kv4730-tool/COM4"
run_cli net-com4 "$installed/kv4730-cli.exe" read --port COM4 --baud 9600 --timeout 1000 --retries 0 -v
if [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/net-com4.out")" = 500 ] && grep -qF "connected to $net_url" "$work/net-com4.err"; then
    pass "installed kv4730-cli.exe read --port COM4, %APPDATA%\\kv4730-tool\\COM4 holding $net_url: 500 lux over the network"
else
    fail "installed kv4730-cli.exe read --port COM4 (COM4 file of $net_url)" "exit $status, $(cat "$work/net-com4.out" "$work/net-com4.err")"
fi
rm -f "$appdata/kv4730-tool/COM4"
stop_ser2net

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

# start_window LOG COMMAND...: the Windows window, its outputs in LOG; its first visible window
# in $window (empty when none came within a minute). stop_window ends it.
start_window() {
    local log=$1; shift
    timeout 300 "$@" >"$log" 2>&1 &
    tool_pid=$!
    window=
    wait_for 60 eval 'window=$(xdotool search --onlyvisible --name "^KV4730" 2>/dev/null | head -1); [ -n "$window" ]' || true
}
stop_window() {
    kill "$tool_pid" 2>/dev/null || true
    wait "$tool_pid" 2>/dev/null || true
    tool_pid=
    timeout 60 wineserver -w || true
}

# The installed window, its comm.set in %APPDATA%\kv4730-tool: COM4 at 9600 baud.
mkdir -p "$appdata/kv4730-tool"
cp "$work/comm.set" "$appdata/kv4730-tool/comm.set"
frames_win='C:\kv4730-frames.log'
frames=$(win_path "$frames_win")
start_window "$work/tool.log" wine "$installed/kv4730-tool.exe" --log-frames "$frames_win"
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
stop_window

# The installed window again, with the receive hook: 单次 gets its reply, and 循环 (every 1000 ms,
# the window's interval) gets one a second until 停止.
start_sim
frames_win='C:\kv4730-frames-hooked.log'
frames=$(win_path "$frames_win")
start_window "$work/tool-hooked.log" wine "$hook/hooked_start.exe" "$hook_dll" "$(winepath -w "$installed/kv4730-tool.exe")" \
    --log-frames "$frames_win"
# received: the replies of 500 lux in the window's frame log.
received() { grep -c "RX ${reply#TX }" "$frames" 2>/dev/null || true; }
# single_shot: 单次 in $window, once it has settled; true when a reply is in the frame log.
single_shot() {
    sleep 2
    xdotool mousemove --window "$window" 280 484 click 1
    wait_for 10 eval '[ "$(received)" -ge 1 ]'
}
if [ -z "$window" ]; then
    fail "hooked kv4730-tool.exe starts" "no window; $(tail -5 "$work/tool-hooked.log")"
else
    if single_shot; then
        pass "hooked 单次 under Wine: the window receives ${reply#TX }"
        sleep 1
        import -window "$window" "$out/kv4730-tool-wine.png"
    else
        fail "hooked 单次 under Wine" "frames: $(tail -3 "$frames" 2>/dev/null)"
    fi
    before=$(received)
    xdotool mousemove --window "$window" 424 484 click 1
    if wait_for 10 eval '[ "$(received)" -ge $((before + 3)) ]'; then
        xdotool mousemove --window "$window" 564 484 click 1
        sleep 1.5
        stopped=$(received)
        sleep 2
        if [ "$(received)" -eq "$stopped" ]; then
            pass "hooked 循环 under Wine: $((stopped - before)) replies received, none after 停止"
        else
            fail "hooked 停止 under Wine" "$(( $(received) - stopped )) replies after it"
        fi
    else
        xdotool mousemove --window "$window" 564 484 click 1
        fail "hooked 循环 under Wine" "$(( $(received) - before )) replies in 10 s; frames: $(tail -3 "$frames" 2>/dev/null)"
    fi
fi
stop_window

# The installed window, port 4 made a network line by %APPDATA%\kv4730-tool\COM4: 单次 gets its
# reply through ser2net, without the hook.
start_ser2net
printf '%s\r\n' "$net_url" >"$appdata/kv4730-tool/COM4"
frames_win='C:\kv4730-frames-network.log'
frames=$(win_path "$frames_win")
start_window "$work/tool-network.log" wine "$installed/kv4730-tool.exe" --log-frames "$frames_win"
if [ -z "$window" ]; then
    fail "kv4730-tool.exe on a network COM4 starts" "no window; $(tail -5 "$work/tool-network.log")"
elif single_shot; then
    pass "单次 under Wine, COM4 a file of $net_url: the window receives ${reply#TX } through ser2net"
    import -window "$window" "$work/wine-network.png"
else
    fail "单次 under Wine on a network COM4" "frames: $(tail -3 "$frames" 2>/dev/null); $(tail -3 "$work/tool-network.log")"
fi
stop_window
rm -f "$appdata/kv4730-tool/COM4"
stop_ser2net

# The window under an English Wine locale (an English Windows user): English texts, without --lang.
english_title=$(grep -A1 -F '<source>KV4730光照度传感器工具软件</source>' "$KV4730_ROOT/src/language/kv4730_en.ts" |
                sed -n 's|.*<translation>\(.*\)</translation>.*|\1|p' | head -1)
start_window "$work/tool-english.log" env LC_ALL=en_US.UTF-8 wine "$installed/kv4730-tool.exe"
caption=$( [ -z "$window" ] || xdotool getwindowname "$window")
if [ -n "$english_title" ] && [ "$caption" = "$english_title${linux_caption#KV4730光照度传感器工具软件}" ]; then
    pass "kv4730-tool.exe under an English Wine locale: caption \"$caption\""
    sleep 1
    import -window "$window" "$work/wine-english.png"
else
    fail "kv4730-tool.exe under an English Wine locale" "caption \"$caption\", not \"$english_title...\""
fi
stop_window

# Qt's own texts in Chinese: the message box that 单次 opens on a port that does not exist
# (COM9) has Qt's button, drawn from translations\qtbase_zh_CN.qm ("确定"); without that file
# the same box has Qt's English "OK". The programs run from a folder as the zip unpacks them,
# their comm.set beside them; the second run from a copy without the file.
# message_box NAME FOLDER: the window of FOLDER opens the box; its picture in $work/NAME.png.
message_box() {
    local folder=$2
    printf '9,9600\r\n' >"$folder/comm.set"
    start_window "$work/$1.log" wine "$folder/kv4730-tool.exe"
    local box=
    if [ -n "$window" ]; then
        xdotool mousemove --window "$window" 280 484 click 1
        wait_for 10 eval 'box=$(xdotool search --onlyvisible --name "^KV4730" 2>/dev/null | grep -vx "$window" | head -1); [ -n "$box" ]' || true
    fi
    rm -f "$work/$1.png"
    if [ -n "$box" ]; then
        sleep 1
        import -window "$box" "$work/$1.png"
    fi
    stop_window
}
rm -rf "$work/folder" "$work/folder-untranslated"
mkdir -p "$work/folder"
unzip -q "$out/kv4730-tool-$version-win64.zip" -d "$work/folder"
cp -r "$work/folder/kv4730-tool-$version-win64" "$work/folder-untranslated"
rm "$work/folder-untranslated/translations/qtbase_zh_CN.qm"
message_box box-translated "$work/folder/kv4730-tool-$version-win64"
message_box box-untranslated "$work/folder-untranslated"
if [ -f "$work/box-translated.png" ] && [ -f "$work/box-untranslated.png" ] &&
   [ "$(compare -metric AE "$work/box-translated.png" "$work/box-untranslated.png" null: 2>&1 || true)" != 0 ]; then
    pass "the unpacked zip's window: Qt's message box button from translations\\qtbase_zh_CN.qm (not Qt's English without it)"
else
    fail "Qt's Chinese texts" "message boxes: $(ls "$work"/box-*.png 2>/dev/null | tr '\n' ' ')"
fi

# machine_traces: whatever of the program's is in HKLM, Program Files or the menu of all users.
machine_traces() {
    grep -il 'kv4730' "$WINEPREFIX/system.reg" || true
    find "$WINEPREFIX/drive_c/Program Files" "$WINEPREFIX/drive_c/Program Files (x86)" "$WINEPREFIX/drive_c/ProgramData" \
         \( -iname '*kv4730*' -o -iname '*light sensor*' \) -print 2>/dev/null || true
}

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
traces=$(machine_traces)
[ -z "$traces" ] || fail "uninstall.exe /S" "left in HKLM, Program Files or the menu of all users: $traces"

# The installer for the user alone, as a user without administrator rights runs it: the files in
# the user's own program folder, the menu entries and the uninstall entry the user's, nothing in
# HKLM, Program Files or the menu of all users; its uninstaller, run as Apps & features runs it,
# takes them all away again.
status=0
timeout 120 wine "$setup" /S /CurrentUser || status=$?
timeout 60 wineserver -w || true
local_appdata=$(win_path "$(timeout 30 wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
user_installed=$local_appdata/Programs/kv4730-tool
user_menu="$appdata/Microsoft/Windows/Start Menu/Programs/KV4730 Light Sensor Tool"
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\kv4730-tool'
missing_files=$( (cd "$stage" && find . -type f) | while read -r f; do [ -f "$user_installed/$f" ] || echo "$f"; done)
quiet_uninstall=$(timeout 30 wine reg query "$user_key" /v QuietUninstallString 2>/dev/null | tr -d '\r' |
                  sed -n 's/^ *QuietUninstallString *REG_SZ *//p')
traces=$(machine_traces)
if [ "$status" -eq 0 ] && [ -z "$missing_files" ] && [ -f "$user_installed/installed-layout" ] &&
   [ -f "$user_menu/KV4730 Light Sensor Tool.lnk" ] && [ -f "$user_menu/Qt licence and source.lnk" ] &&
   [ -n "$quiet_uninstall" ] && [ -z "$traces" ]; then
    pass "setup.exe /S /CurrentUser: $(find "$user_installed" -type f | wc -l) files in %LOCALAPPDATA%\\Programs\\kv4730-tool, the user's menu entries and uninstall entry; nothing in HKLM, Program Files or the menu of all users"
else
    fail "setup.exe /S /CurrentUser" "exit $status; missing: ${missing_files:-none}; uninstall entry: ${quiet_uninstall:-none}; for all users: ${traces:-nothing}"
fi
# The entry's command: the uninstaller, quoted, then its options.
uninstaller=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet_uninstall")
status=0
# shellcheck disable=SC2086 # the options are words of their own
[ -n "$uninstaller" ] && timeout 120 wine "$uninstaller" ${quiet_uninstall#\"$uninstaller\"} || status=$?
timeout 60 wineserver -w || true
traces=$(machine_traces)
if [ -n "$quiet_uninstall" ] && [ "$status" -eq 0 ] && [ ! -e "$user_installed" ] && [ ! -e "$user_menu" ] &&
   ! timeout 30 wine reg query "$user_key" >/dev/null 2>&1 && [ -z "$traces" ] &&
   [ -f "$appdata/kv4730-tool/comm.set" ]; then
    pass "$quiet_uninstall: the user's folder, menu entries and uninstall entry removed, nothing in HKLM or Program Files; comm.set kept"
else
    fail "per-user uninstall ($quiet_uninstall)" "exit $status; left: $(find "$user_installed" "$user_menu" 2>/dev/null | head -5) ${traces}"
fi

# Nothing of the prefix's went into the Linux user's menus, icons or file types.
timeout 60 wineserver -w || true
added=$(find "${linux_desktop_places[@]}" -newer "$work/started" 2>/dev/null | head -5 || true)
if [ -z "$added" ]; then
    pass "nothing added to the Linux user's menus, icons or file types"
else
    fail "the Linux user's home" "added: $added"
fi

echo "Windows checks under Wine: $xfailed expected failures"
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
