# Run at install time (install(SCRIPT)), when CMAKE_INSTALL_PREFIX is the prefix really used
# (`cmake --install --prefix P`, or /usr for the package): installs the menu entry with the
# installed program's absolute path, so that the entry starts it from any prefix, on the PATH
# or not. Expects KV4730_DESKTOP_IN, KV4730_BUILD_DIR, KV4730_BINDIR, KV4730_DATADIR and
# KV4730_APP_TITLE.
if(IS_ABSOLUTE "${KV4730_BINDIR}")
    set(program "${KV4730_BINDIR}/kv4730-tool")
else()
    set(program "${CMAKE_INSTALL_PREFIX}/${KV4730_BINDIR}/kv4730-tool")
endif()
# An Exec line gives its program as a quoted argument when it holds blanks; these characters
# would need escapes of their own there and in the desktop entry's string syntax at once.
if(program MATCHES "[\"`$\\\\%]")
    message(FATAL_ERROR "The install prefix ${CMAKE_INSTALL_PREFIX} holds a character (\" ` $ \\ %) "
                        "that a menu entry cannot name; choose another prefix.")
endif()
if(program MATCHES "[ \t]")
    set(KV4730_DESKTOP_EXEC "\"${program}\"")
else()
    set(KV4730_DESKTOP_EXEC "${program}")
endif()

# Installs into different prefixes may run at once (the package and an install test): each
# writes its own copy.
string(MD5 install_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(entry "${KV4730_BUILD_DIR}/desktop-entry/${install_key}/kv4730-tool.desktop")
configure_file("${KV4730_DESKTOP_IN}" "${entry}" @ONLY)
if(IS_ABSOLUTE "${KV4730_DATADIR}")
    set(datadir "${KV4730_DATADIR}")
else()
    set(datadir "${CMAKE_INSTALL_PREFIX}/${KV4730_DATADIR}")
endif()
# file(INSTALL), what install rules run, puts DESTDIR (the package's staging area) in front.
file(INSTALL "${entry}" DESTINATION "${datadir}/applications")
