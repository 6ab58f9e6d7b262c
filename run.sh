#!/usr/bin/env bash
# Installs what is missing, builds, and opens the tool. Without a real adapter linked as
# build/COM4, the virtual sensor stands in for one as COM4 until the window closes.
set -euo pipefail
KV4730_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$KV4730_ROOT/tools/deps.sh"
kv4730_install_missing
echo "run.sh: building kv4730-tool and kv4730-sim"
kv4730_build_quietly kv4730-tool kv4730-sim
cd "$KV4730_ROOT/build"

sim_pid=
tool_pid=
stop_all() {
    if [ -n "$tool_pid" ]; then kill "$tool_pid" 2>/dev/null || true; fi
    # The sensor removes its COM4 link on the way out; waiting lets it finish doing so.
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
}
trap stop_all EXIT
# A signal ends the script through its EXIT trap, so the sensor never outlives it.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A link into /dev/pts that leads nowhere is what a virtual sensor killed outright leaves
# behind; the sensor replaces it. Anything else named COM4 is a real adapter: use it.
if [ -e COM4 ]; then
    echo "run.sh: using the existing port $(pwd)/COM4$( [ -L COM4 ] && echo " -> $(readlink COM4)")"
elif [ -L COM4 ] && [[ "$(readlink COM4)" != /dev/pts/* ]]; then
    echo "run.sh: $(pwd)/COM4 -> $(readlink COM4) is not there (adapter unplugged?); not starting the virtual sensor" >&2
else
    ./kv4730-sim --com 4 --dir . >kv4730-sim.log 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -e COM4 ] && break
        kill -0 "$sim_pid" 2>/dev/null || { cat kv4730-sim.log >&2; exit 1; }
        sleep 0.05
    done
    [ -e COM4 ] || { echo "run.sh: the virtual sensor made no COM4 link (see build/kv4730-sim.log)" >&2; exit 1; }
    echo "run.sh: virtual sensor on COM4 (its frames: build/kv4730-sim.log)"
fi

# A stored choice is the operator's own: only a missing file gets the default.
[ -e comm.set ] || printf '4,9600\r\n' >comm.set

# Waited for rather than run in the foreground, so that a signal to this script is handled
# at once instead of when the window closes.
./kv4730-tool &
tool_pid=$!
status=0
wait "$tool_pid" || status=$?
tool_pid=
exit "$status"
