#!/usr/bin/env bash
# systemd-analyze verify on the service unit as this build installs it, both as the template and
# as one line's instance, and its security rating (at most 2.0). The program it starts is the build's (the installed path is not there
# before an install); the manual page is the package's, so it is not looked up. Then the example
# configuration's options as the program reads them.
set -euo pipefail
unit=$1 program=$2 example=$3

# The example's options, read by a shell as an operator trying them by hand does (the file is
# also systemd's EnvironmentFile, whose quoting is the shell's for a double-quoted value), split
# at blanks as systemd splits $KV4730_WATCH_OPTIONS, on a port that is not there: a usage error
# would exit 2; reading them and failing at the port exits 3.
options=$(set -e; KV4730_WATCH_OPTIONS=; . "$example" >/dev/null; printf '%s' "$KV4730_WATCH_OPTIONS") ||
    { echo "$example: a shell cannot read it"; exit 1; }
[ -n "$options" ] || { echo "$example: no KV4730_WATCH_OPTIONS="; exit 1; }
grep -q '^KV4730_WATCH_OPTIONS="[^"]*"$' "$example" || { echo "$example: the options are not one double-quoted value"; exit 1; }
# shellcheck disable=SC2086
set -- $options
args=()
while [ $# -gt 0 ]; do
    if [ "$1" = --port ]; then args+=(--port /nonexistent/ttyUSB9); shift 2; else args+=("$1"); shift; fi
done
status=0
said=$("$program" watch "${args[@]}" 2>&1) || status=$?
if [ $status -ne 3 ] || ! grep -q 'cannot open' <<<"$said"; then
    echo "the example's options: exit $status"
    echo "$said"
    exit 1
fi

if ! command -v systemd-analyze >/dev/null; then
    echo "SKIP: systemd-analyze is not installed (Debian's systemd package has it)"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed "s|^ExecStart=[^ ]*|ExecStart=$program|" "$unit" >"$scratch/kv4730-watch@.service"
grep -q "^ExecStart=$program watch " "$scratch/kv4730-watch@.service" || { echo "no ExecStart= to check"; exit 1; }
cp "$scratch/kv4730-watch@.service" "$scratch/kv4730-watch@line1.service"
status=0
for name in kv4730-watch@.service kv4730-watch@line1.service; do
    # verify exits 0 on some warnings too: anything it says about the unit counts.
    if ! said=$(cd "$scratch" && systemd-analyze verify --man=no "./$name" 2>&1) || grep -q kv4730-watch <<<"$said"; then
        echo "$name:"
        echo "$said"
        status=1
    fi
done
[ $status -eq 0 ] && echo "verified: kv4730-watch@.service and kv4730-watch@line1.service"

# The exposure systemd rates the unit at, 0 (none) to 10: at most 2.0.
said=$(cd "$scratch" && systemd-analyze security --offline=true --threshold=20 ./kv4730-watch@line1.service 2>&1) || {
    echo "$said"
    echo "systemd-analyze security rates kv4730-watch@line1.service above 2.0"
    status=1
}
grep -a 'Overall exposure level' <<<"$said" || true
exit $status
