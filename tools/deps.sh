# Sourced by run.sh, test.sh and tools/package.sh: installs the Debian packages the build needs
# and the window's fonts; each script passes the lists of its own extra needs.
KV4730_PACKAGES="cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev libmodbus-dev fonts-noto-cjk"
# tools/package.sh, and so test.sh, whose package test runs it: dpkg-dev and file make the
# package (dpkg-shlibdeps, and the ELF check before it); desktop-file-utils checks its menu entry.
KV4730_PACKAGING_PACKAGES="dpkg-dev file desktop-file-utils"
# test.sh, for the benchmark it builds: valgrind counts the instructions per exchange.
KV4730_BENCH_PACKAGES="valgrind"
# test.sh: mbpoll, a Modbus master of its own, reads the virtual bus beside kv4730-cli.
KV4730_PEER_PACKAGES="mbpoll"
# The command line's outputs to the plant build on libmosquitto and prometheus-cpp. Their tests
# and the benchmark start Debian's broker, subscribe with its clients, check a scrape with
# promtool, parse the rows with python3, and check the service unit with systemd-analyze.
KV4730_PACKAGES="$KV4730_PACKAGES libmosquitto-dev prometheus-cpp-dev"
KV4730_OUTPUTS_TEST_PACKAGES="mosquitto mosquitto-clients prometheus systemd openssl python3"
# tools/screenshots.sh: a virtual X display, its clicks and window lookups, and the shots.
KV4730_SCREENSHOT_PACKAGES="xvfb x11-utils xdotool imagemagick"
# tools/windows.sh: the MinGW cross compiler (POSIX threads, for std::thread), its tools, the
# host Qt tools a cross-built Qt runs (moc, rcc, uic), Ninja, dpkg-source for Debian's Qt source,
# NSIS for the installer and zip for the archive.
KV4730_WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix mingw-w64-tools qt6-base-dev-tools ninja-build dpkg-dev xz-utils nsis zip"
# tests/windows/wine_checks.sh: Wine runs the Windows programs, on a virtual X display.
KV4730_WINE_PACKAGES="wine64 unzip $KV4730_SCREENSHOT_PACKAGES"

kv4730_install_missing() {
    local missing=() p
    for p in $KV4730_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    # sudo clears the environment: the frontend is set on the far side of it.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

kv4730_build() {
    cmake -S "$KV4730_ROOT" -B "$KV4730_ROOT/build" >/dev/null
    cmake --build "$KV4730_ROOT/build" -j"$(nproc)"
}

# kv4730_build_quietly target...: configures and builds only those targets, and shows what
# cmake and the compiler said only when that fails.
kv4730_build_quietly() {
    local output
    if ! output=$( { cmake -S "$KV4730_ROOT" -B "$KV4730_ROOT/build" &&
                     cmake --build "$KV4730_ROOT/build" -j"$(nproc)" --target "$@"; } 2>&1 ); then
        printf '%s\n' "$output" >&2
        echo "build failed: $*" >&2
        return 1
    fi
}
