# Sourced by run.sh, test.sh and tools/package.sh: installs the Debian packages the build needs
# and the window's fonts; each script passes the lists of its own extra needs. help2man writes
# the programs' manual pages at build time. qt6-tools-dev and qt6-l10n-tools: lupdate and
# lrelease for the English translation; qt6-translations-l10n: Qt's own texts (its dialogs) in
# the language the window speaks.
KV4730_PACKAGES="cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libmodbus-dev fonts-noto-cjk help2man"
# tools/package.sh, and so test.sh, whose package test runs it: dpkg-dev and file make the
# package (dpkg-buildflags, dpkg-shlibdeps, and the ELF check before it); desktop-file-utils,
# appstream, man-db and lintian check its menu entry, metainfo, manual pages and the whole;
# bash-completion says where the completion goes, and runs it in its test.
KV4730_PACKAGING_PACKAGES="dpkg-dev file desktop-file-utils appstream man-db lintian bash-completion"
# test.sh, for the benchmark it builds: valgrind counts the instructions per exchange.
KV4730_BENCH_PACKAGES="valgrind"
# test.sh: mbpoll, a Modbus master of its own, reads the virtual bus beside kv4730-cli; ser2net
# is the serial device server (raw and RFC 2217) in front of it for the lines at a distance.
KV4730_PEER_PACKAGES="mbpoll ser2net"
# The command line's outputs to the plant build on libmosquitto and prometheus-cpp. Their tests
# and the benchmark start Debian's broker, subscribe with its clients, check a scrape with
# promtool and scrape with prometheus itself, write the line protocol into influxdb, parse the
# rows with python3, and check the service unit with systemd-analyze.
KV4730_PACKAGES="$KV4730_PACKAGES libmosquitto-dev prometheus-cpp-dev"
KV4730_OUTPUTS_TEST_PACKAGES="mosquitto mosquitto-clients prometheus influxdb systemd openssl python3"
# tools/screenshots.sh: a virtual X display, its clicks and window lookups, and the shots.
KV4730_SCREENSHOT_PACKAGES="xvfb x11-utils xdotool imagemagick"
# tools/install-test.sh, and so test.sh: a bare Debian 12 to install the package into, and the
# screenshots of its window, beside the build tree's with the fonts of a fresh machine:
# fonts-noto-cjk above and fonts-dejavu-core, which fontconfig brings.
KV4730_INSTALL_TEST_PACKAGES="debootstrap fonts-dejavu-core $KV4730_SCREENSHOT_PACKAGES"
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

# kv4730_build_deb BUILD_DIR: the build the package is made from, in BUILD_DIR/deb-build, as
# Debian builds its packages: the flags of dpkg-buildflags with every hardening feature
# (-D_FORTIFY_SOURCE=2, -fstack-protector-strong, -z relro -z now...), no build type of CMake's
# own on top, /usr as the prefix, and nothing but what is installed.
kv4730_build_deb() {
    # Run from the source tree, so that -ffile-prefix-map takes its path out of the programs.
    buildflag() { (cd "$KV4730_ROOT" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
    local cppflags cflags cxxflags ldflags
    cppflags=$(buildflag CPPFLAGS) cflags=$(buildflag CFLAGS) cxxflags=$(buildflag CXXFLAGS) ldflags=$(buildflag LDFLAGS)
    # CMake reads no CPPFLAGS: they go with the compilers' flags, as debhelper passes them.
    cmake -S "$KV4730_ROOT" -B "$1/deb-build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
        -DBUILD_TESTING=OFF "-DCMAKE_C_FLAGS=$cflags $cppflags" "-DCMAKE_CXX_FLAGS=$cxxflags $cppflags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" >/dev/null
    cmake --build "$1/deb-build" -j"$(nproc)"
}
