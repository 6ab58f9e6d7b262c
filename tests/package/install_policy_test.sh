#!/usr/bin/env bash
# tools/deps.sh's install as it meets packages that start and enable services, with apt-get,
# dpkg-query and systemctl played by stand-ins on PATH and /etc and policy-rc.d of the test's
# own: no recommended packages, a policy that refuses every start while apt runs (and is gone
# after it), and every unit the install enabled disabled again, the machine's own left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export KV4730_ETC=$scratch/etc KV4730_POLICY_RC_D=$scratch/policy-rc.d
mkdir -p "$scratch/bin" "$KV4730_ETC/systemd/system/multi-user.target.wants" "$KV4730_ETC/rc2.d"
ln -s /lib/systemd/system/ssh.service "$KV4730_ETC/systemd/system/multi-user.target.wants/ssh.service"

cat >"$scratch/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
# apt-get install: what a package's scripts do, enabling and trying to start its services.
cat >"$scratch/bin/apt-get" <<'STUB'
#!/bin/sh
[ "$1" = update ] && exit 0
echo "apt-get $*" >>"$KV4730_ETC/../log"
case " $* " in *" --no-install-recommends "*) ;; *) echo "recommends taken" >>"$KV4730_ETC/../log" ;; esac
mkdir -p "$KV4730_ETC/systemd/system/timers.target.wants"
ln -s /lib/systemd/system/broker.service "$KV4730_ETC/systemd/system/multi-user.target.wants/broker.service"
ln -s /lib/systemd/system/exporter.timer "$KV4730_ETC/systemd/system/timers.target.wants/exporter.timer"
ln -s ../init.d/olddaemon "$KV4730_ETC/rc2.d/S01olddaemon"
if "$KV4730_POLICY_RC_D" broker.service start; then echo "broker started" >>"$KV4730_ETC/../log"; fi
exit 0
STUB
cat >"$scratch/bin/systemctl" <<'STUB'
#!/bin/sh
echo "systemctl $*" >>"$KV4730_ETC/../log"
STUB
chmod +x "$scratch/bin/"*

PATH=$scratch/bin:$PATH bash -c '. "$1/tools/deps.sh"; KV4730_PACKAGES=""; kv4730_install_missing broker' sh "$root" >/dev/null
log=$(cat "$scratch/log")
fail() { echo "$*"; echo "$log"; exit 1; }
grep -q 'apt-get install -y -qq --no-install-recommends broker' <<<"$log" || fail "not installed without recommends"
! grep -q 'recommends taken\|broker started' <<<"$log" || fail "a recommended package or a service start got through"
[ ! -e "$KV4730_POLICY_RC_D" ] || fail "the policy stayed after the install"
grep -qx 'systemctl disable --quiet olddaemon.service broker.service exporter.timer' <<<"$log" \
    || fail "not exactly what the install enabled was disabled"
echo "installed without recommends, no start, and disabled again: olddaemon.service broker.service exporter.timer"
