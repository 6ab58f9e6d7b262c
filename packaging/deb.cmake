# `cpack -G DEB` in the build directory makes kv4730-tool_<version>_<arch>.deb from the install
# rules. Its Depends line comes from dpkg-shlibdeps on the installed programs.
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
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KV4730_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Each line after the first of a Debian description starts with a blank.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
 A Qt desktop tool for the KV4730 illuminance sensor on a Modbus RTU serial line: choose the
 port and baud rate, query the measurement once or cyclically, read and write the sensor's
 parameters and bus address, and watch every request and reply as hexadecimal text.
 .
 kv4730-cli reads and sets the sensor from the command line, for scripts and production lines;
 kv4730-sim, a virtual sensor on a pseudo-terminal, stands in for a real one.
 .
 Settings and port links live in ~/.config/kv4730-tool.")
include(CPack)
