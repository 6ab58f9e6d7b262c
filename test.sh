#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest; with KV4730_WINDOWS=1 also
# the checks of the Windows programs under Wine.
set -euo pipefail
KV4730_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$KV4730_ROOT/tools/deps.sh"
kv4730_install_missing $KV4730_PACKAGING_PACKAGES $KV4730_BENCH_PACKAGES $KV4730_PEER_PACKAGES $KV4730_OUTPUTS_TEST_PACKAGES \
    $KV4730_INSTALL_TEST_PACKAGES
kv4730_build
# The package's own build, made here rather than inside its test, where it would compete for
# the cores with the tests that time a serial line.
kv4730_build_deb "$KV4730_ROOT/build"
cd "$KV4730_ROOT/build"
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300 || status=$?
# CTest names a skipped test but not why: each says so in its output, as "NAME: skipped: why".
grep -h ': skipped: ' Testing/Temporary/LastTest.log || true
[ "$status" = 0 ] || exit "$status"
# The Windows programs, cross-built and checked under Wine: minutes the first time (Qt for MinGW
# is built once into ~/.cache/kv4730), so only when asked; CI asks.
if [ "${KV4730_WINDOWS:-0}" = 1 ]; then
    "$KV4730_ROOT/tests/windows/wine_checks.sh"
else
    echo "Windows checks skipped: KV4730_WINDOWS=1 ./test.sh cross-builds the Windows programs and checks them under Wine."
fi
