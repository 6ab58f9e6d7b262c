#!/usr/bin/env bash
# The service's command run as the unit runs it, as far as a machine without systemd as its
# init allows: a user of no account (DynamicUser) in the group dialout (SupplementaryGroups),
# no new privileges and no capabilities (NoNewPrivileges, CapabilityBoundingSet=), umask 077,
# in a mount namespace of its own where the whole file system is read-only (ProtectSystem=strict)
# but /dev, /home and /root are empty (ProtectHome) and /tmp is its own (PrivateTmp). It reads
# the virtual sensor through a device node as a serial adapter's is (root:dialout, 0660),
# publishes to Debian's mosquitto on a free port, and serves its metrics. The system-call
# filter, MemoryDenyWriteExecute, the device policy and ProtectProc need systemd itself and are
# not applied here; systemd-analyze checks that the unit asks for them.
set -euo pipefail
program=$1 sim=$2
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root for the mount namespace and the change of user"
for tool in unshare setpriv mosquitto mosquitto_sub curl; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
unshare --mount true 2>/dev/null || skip "no mount namespace can be made here"
dialout=$(getent group dialout | cut -d: -f3)
[ -n "$dialout" ] || skip "no group dialout"

scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

"$sim" --dir "$scratch" --com 7 --lux 515 >"$scratch/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$scratch/COM7" ] && break; sleep 0.1; done
[ -e "$scratch/COM7" ] || { cat "$scratch/sim.log"; echo "the virtual sensor made no link"; exit 1; }
device=$(readlink -f "$scratch/COM7")
chgrp dialout "$device"
chmod 0660 "$device"

port=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$port" >"$scratch/mosquitto.conf"
mosquitto -c "$scratch/mosquitto.conf" >"$scratch/mosquitto.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
mosquitto_sub -p "$port" -t 'svc/1/lux' -C 3 -W 30 >"$scratch/received" 2>&1 &
subscriber=$!
pids+=($subscriber)
sleep 0.5

metrics=$(free_port)
status=0
# shellcheck disable=SC2016
# The build tree may lie under /tmp or a home, which the namespace hides: its programs are bound
# at /mnt first, as the unit's own program lies outside them in /usr/bin.
[ -d /mnt ] || skip "no /mnt to bind the programs at"
unshare --mount --propagation private sh -c '
    mount --bind "$(dirname "$2")" /mnt &&
    mount -o remount,bind,ro / &&
    mount -t tmpfs -o mode=1777 tmpfs /tmp &&
    for d in /home /root /run/user; do [ ! -d "$d" ] || mount -t tmpfs -o ro,mode=0755 tmpfs "$d"; done &&
    umask 077 &&
    exec setpriv --reuid=61873 --regid=61873 --groups="$1" --no-new-privs --inh-caps=-all --bounding-set=-all \
        "/mnt/$(basename "$2")" watch --port "$3" --baud 9600 --station 1 --interval 200 --count 3 --format none \
        --mqtt "mqtt://127.0.0.1:$4/svc" --ha-discovery --metrics "127.0.0.1:$5"
' sh "$dialout" "$program" "$device" "$port" "$metrics" >"$scratch/watch.out" 2>"$scratch/watch.err" || status=$?
wait "$subscriber" || true
if [ "$status" -ne 0 ] || [ "$(grep -c '^515$' "$scratch/received")" -ne 3 ] ||
   ! grep -q 'mqtt: 3 readings delivered' "$scratch/watch.err" || ! grep -q 'metrics on http://127.0.0.1:' "$scratch/watch.err"; then
    echo "the watch under the unit's restrictions: exit $status"
    cat "$scratch/watch.err"
    echo "the subscriber got:"
    cat "$scratch/received"
    exit 1
fi
echo "ran under the unit's restrictions: 3 readings read and delivered, metrics served"
