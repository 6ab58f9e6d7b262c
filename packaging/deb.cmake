# `cpack -G DEB` in the build directory makes kv4730-tool_<version>-<revision>_<arch>.deb from
# the install rules. Its Depends line is the CJK font the window's texts need, then what
# dpkg-shlibdeps finds for the installed programs. tools/package.sh makes it from a build of
# its own, with the compiler and linker flags Debian builds its packages with.
set(KV4730_MAINTAINER "${KV4730_VENDOR_NAME} <kv4730-tool@example.com>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kv4730-tool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${KV4730_VENDOR_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "commissioning tool for the KV4730 Modbus RTU light sensor")
# The install rules run with CMAKE_INSTALL_PREFIX=/usr and the staging area as DESTDIR, so that
# the menu entry names /usr/bin/kv4730-tool and not the staging area. With DESTDIR, CPack
# installs into CPACK_INSTALL_PREFIX.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# CPack's own stripping leaves the compiler's .comment notes in; strip.cmake strips as Debian's
# packages are stripped.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip.cmake)
set(CPACK_KV4730_STRIP ${CMAKE_STRIP})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KV4730_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KV4730_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Homepage field only for a real one (KV4730_HOMEPAGE): a package with none leaves it out.
if(KV4730_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KV4730_HOMEPAGE}")
endif()
# Every text of the window is Chinese. The window asks for Noto Serif CJK SC, and Noto Sans
# CJK SC after it (src/app/fonts.cpp): both are in fonts-noto-cjk. Another CJK font would
# draw the texts, but wider or narrower than the form's boxes are made for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
# Qt's own texts (the file dialog of the trend's exports, the boxes' buttons) in the language
# the window speaks; without them Qt shows its English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis is the summary above; CPack puts it first and a blank before each line here.
# Lines of at most 80 characters; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A Qt desktop tool for the KV4730 illuminance sensor on a Modbus RTU serial
line: choose the port and baud rate, query the measurement once or cyclically,
read and write the sensor's parameters and bus address, and watch every request
and reply as hexadecimal text.

kv4730-cli reads and sets the sensor from the command line, for scripts and
production lines. Its watch command reads a line of sensors on a schedule and
feeds the plant: rows as CSV, JSON or InfluxDB line protocol, readings to an
MQTT broker (with Home Assistant discovery), and /metrics for Prometheus. The
systemd service kv4730-watch@LINE runs one line's watch, confined to its
serial port and the network.

kv4730-sim, a virtual sensor bus on a pseudo-terminal, stands in for real
sensors.

Settings and port links live in ~/.config/kv4730-tool.")
include(CPack)
