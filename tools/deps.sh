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
# tests/windows/wine_checks.sh: Wine runs the Windows programs (wine64, and wine for the commands
# wine, wineboot and winepath), on a virtual X display, under locales of their own (locales:
# localedef and its sources); the MinGW compiler above builds its hook; ser2net carries the
# virtual sensor's line to the Windows programs' network lines.
KV4730_WINE_PACKAGES="wine wine64 locales unzip ser2net $KV4730_SCREENSHOT_PACKAGES"

# The links that enable a unit (in the .wants/ and .requires/ of /etc/systemd/system) and the
# SysV start links, one a line, sorted.
# (KV4730_ETC: /etc, or the test's own.)
kv4730_enabling_links() {
    local etc=${KV4730_ETC:-/etc}
    { find "$etc/systemd/system" \( -path '*.wants/*' -o -path '*.requires/*' \) -type l
      find "$etc/rc2.d" "$etc/rc3.d" "$etc/rc4.d" "$etc/rc5.d" -name 'S*' -type l; } 2>/dev/null | sort
}

# Installs what is missing: no recommended packages (every package the scripts need is named
# in the lists above), and no service started or enabled, since the tests start their own
# servers on free ports. The packages' scripts start their services through invoke-rc.d or
# deb-systemd-invoke, which ask /usr/sbin/policy-rc.d first: one that says no (101) stands
# during the install, unless the machine has its own. They enable them with links, which are
# taken away again, through systemctl disable, for the units the install newly enabled.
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
    local before policy="" rc_policy=${KV4730_POLICY_RC_D:-/usr/sbin/policy-rc.d}
    before=$(kv4730_enabling_links)
    if [ ! -e "$rc_policy" ]; then
        policy=$rc_policy
        "${sudo[@]}" sh -c 'printf "#!/bin/sh\n# kv4730 tools/deps.sh: no service starts while it installs.\nexit 101\n" >"$1" && chmod 755 "$1"' sh "$policy"
    fi
    local status=0
    # sudo clears the environment: the frontend is set on the far side of it.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
    [ -z "$policy" ] || "${sudo[@]}" rm -f "$policy"
    local link unit units=()
    while IFS= read -r link; do
        [ -n "$link" ] || continue
        unit=${link##*/}
        case $unit in
            S[0-9][0-9]*) unit=${unit#S[0-9][0-9]}.service ;;
        esac
        [[ " ${units[*]} " == *" $unit "* ]] || units+=("$unit")
    done < <(comm -13 <(printf '%s\n' "$before") <(kv4730_enabling_links))
    if [ ${#units[@]} -gt 0 ]; then
        echo "Disabling what the install enabled: ${units[*]}"
        "${sudo[@]}" systemctl disable --quiet "${units[@]}" || status=$?
    fi
    return $status
}

kv4730_build() {
    cmake -S "$KV4730_ROOT" -B "$KV4730_ROOT/build" >/dev/null
    cmake --build "$KV4730_ROOT/build" -j"$(nproc)"
}

# kv4730_build_quietly target...: configures and builds only those targets, KV4730_JOBS jobs at
# once (default: the number of cores), and shows what cmake and the compiler said only when that
# fails.
kv4730_build_quietly() {
    local output
    if ! output=$( { cmake -S "$KV4730_ROOT" -B "$KV4730_ROOT/build" &&
                     cmake --build "$KV4730_ROOT/build" -j"${KV4730_JOBS:-$(nproc)}" --target "$@"; } 2>&1 ); then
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
    # The outputs plug-in is a MODULE library, which CMake links with flags of its own.
    cmake -S "$KV4730_ROOT" -B "$1/deb-build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
        -DBUILD_TESTING=OFF "-DCMAKE_C_FLAGS=$cflags $cppflags" "-DCMAKE_CXX_FLAGS=$cxxflags $cppflags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" \
        "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" >/dev/null
    cmake --build "$1/deb-build" -j"$(nproc)"
}
