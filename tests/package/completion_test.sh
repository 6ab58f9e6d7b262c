#!/usr/bin/env bash
# tests/package/completion_test.sh COMPLETION CLI
# The bash completion of kv4730-cli (COMPLETION) under bash-completion, called as bash calls it
# on TAB: what it offers after each kind of word, where it finds the COMn links of a program run
# from its own directory and of an installed one, and that it knows every option and parameter
# that the program CLI itself takes.
set -euo pipefail
completion=$1 cli=$2
bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
    echo "completion_test.sh: skipped: bash-completion is not installed (tools/deps.sh installs it)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program in a directory of its own keeps its COMn links beside itself; an installed one (the
# marker beside its bin directory) in the configuration directory. Names that are no COMn link
# (COMMENTS, comm.set) are not offered; a link to a device that is gone still is.
mkdir -p "$work/tree" "$work/usr/bin" "$work/usr/share/kv4730-tool" "$work/config/kv4730-tool"
printf '#!/bin/sh\n' >"$work/tree/kv4730-cli"
chmod +x "$work/tree/kv4730-cli"
cp -p "$work/tree/kv4730-cli" "$work/usr/bin/kv4730-cli"
ln -s /dev/null "$work/tree/COM4"
ln -s /dev/ttyUSB9 "$work/tree/COM12"
touch "$work/tree/COMMENTS" "$work/tree/comm.set" "$work/usr/share/kv4730-tool/installed-layout"
ln -s /dev/null "$work/config/kv4730-tool/COM7"
# With a relative XDG_CONFIG_HOME the program takes HOME/.config, and so does its completion.
mkdir -p "$work/home/.config/kv4730-tool"
ln -s /dev/null "$work/home/.config/kv4730-tool/COM9"
touch "$work/ca.pem"
# The adapters' stable names are offered too: whatever this machine has.
by_id=$(for f in /dev/serial/by-id/*; do if [ -e "$f" ]; then echo "$f"; fi; done | sort | tr '\n' ' ')

# offered LINE: what the completion offers for the last word of LINE (empty after a blank),
# sorted, blank-separated. bash splits the line at the word breaks, "=" among them.
offered() {
    XDG_CONFIG_HOME=${config_home-$work/config} HOME=$work/home bash --norc --noprofile -c '
        . "$1"
        . "$2"
        COMP_LINE=$3
        COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<<"${COMP_LINE//=/ = }"
        [[ $COMP_LINE == *[\ =] ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        _kv4730_cli "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        if ((${#COMPREPLY[@]})); then printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "; fi
    ' _ "$bash_completion" "$completion" "$1"
}

failures=0
expect() {
    local line=$1 want=$2 got
    got=$(offered "$line")
    if [ "$got" = "$want" ]; then
        echo "PASS: \"$line\" -> $want"
    else
        echo "FAIL: \"$line\": offered \"$got\", expected \"$want\""
        failures=$((failures + 1))
    fi
}

commands='address apply calibrate commission diff get params read scan set set-address watch '
parameters='0 1 2 3 4 5 correction mode scale upload-interval '
expect 'kv4730-cli ' "$commands"
expect 'kv4730-cli s' 'scan set set-address '
expect 'kv4730-cli --station 3 -v ' "$commands"
expect 'kv4730-cli --station=3 ' "$commands"
expect 'kv4730-cli --port COM4 get ' "$parameters"
expect 'kv4730-cli set up' 'upload-interval '
expect 'kv4730-cli set -v mode ' '1 2 '
expect 'kv4730-cli set scale ' ''
expect 'kv4730-cli read ' ''
expect 'kv4730-cli --ti' '--time --timeout '
expect 'kv4730-cli --by' '--byte-timeout '
expect 'kv4730-cli watch --c' '--connect-timeout --count --csv '
expect 'kv4730-cli --baud 96' '9600 '
expect 'kv4730-cli --baud=1' '115200 1200 14400 19200 '
expect 'kv4730-cli watch --csv --time ' 'local rfc3339 '
expect 'kv4730-cli watch --time=l' 'local '
expect 'kv4730-cli watch --format ' 'csv influx json none plain '
expect 'kv4730-cli watch --mq' '--mqtt --mqtt-cafile --mqtt-password-file --mqtt-queue --mqtt-user '
expect 'kv4730-cli watch --mqtt ' ''
expect "kv4730-cli watch --mqtt-cafile $work/ca" "$work/ca.pem "
expect 'kv4730-cli --station ' ''
expect 'kv4730-cli --interval ' ''
# A free value (a name, a tag) has nothing to offer, not the commands.
expect 'kv4730-cli watch --format influx --influx-measurement ' ''
expect 'kv4730-cli watch --format influx --tag ' ''
expect 'kv4730-cli watch --tag=' ''
expect 'kv4730-cli --local-echo ' 'auto off on '
expect 'kv4730-cli calibrate --row ' 'correction scale '
expect 'kv4730-cli commission --record-format ' 'csv jsonl '
expect 'kv4730-cli scan --bauds ' '14400 19200 4800 9600 all '
expect "$work/tree/kv4730-cli --port " "COM12 COM4 $by_id"
expect "$work/tree/kv4730-cli --port=COM1" 'COM12 '
expect "$work/usr/bin/kv4730-cli read --port " "COM7 $by_id"
config_home=config expect "$work/usr/bin/kv4730-cli read --port " "COM9 $by_id"
expect 'kv4730-cli --port /dev/nul' '/dev/null '

# Every option the program's --help lists is offered after a dash.
all_options=" $(offered 'kv4730-cli -')"
for option in $("$cli" --help | awk '/^  -/ { for (i = 1; i <= NF; i++) { f = $i; sub(/,$/, "", f); if (f !~ /^-/) break; print f } }'); do
    if [[ $all_options != *" $option "* ]]; then
        echo "FAIL: $option, which kv4730-cli --help lists, is not offered after a dash"
        failures=$((failures + 1))
    fi
done
# The parameters get and set take, as the program names them when refusing another.
refusal=$("$cli" get no-such-parameter 2>&1 >/dev/null || true)
names=$(sed -n 's/^kv4730-cli: unknown parameter "no-such-parameter": \(.*\), or a row 0-\([0-9]\)$/\1 \2/p' <<<"$refusal")
[ -n "$names" ] || { echo "FAIL: kv4730-cli refuses an unknown parameter with \"$refusal\""; exit 1; }
last_row=${names##* }
want=$( { tr -d ',' <<<"${names% *}" | tr ' ' '\n'; seq 0 "$last_row"; } | sort | tr '\n' ' ')
expect 'kv4730-cli get ' "$want"

if [ "$failures" -ne 0 ]; then
    echo "completion_test.sh: $failures failed"
    exit 1
fi
echo "completion_test.sh: all passed"
