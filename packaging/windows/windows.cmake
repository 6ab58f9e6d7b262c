# Windows: the window as a GUI program with its icon and version sheet, the command line as a
# console program with its version sheet, and the install rules of one folder that holds the
# programs, the Qt and MinGW runtime they load, the README and the licences. tools/windows.sh
# installs it into a staging folder and packs that as the installer and the zip.

set_target_properties(kv4730-tool PROPERTIES WIN32_EXECUTABLE ON)

# The icon is rendered by the same code as the Linux icons. A cross-build cannot run its own
# renderer and is handed the host build's.
set(KV4730_APP_ICON_PROGRAM "" CACHE FILEPATH "kv4730-app-icon built for the build machine (cross-builds)")
if(TARGET kv4730-app-icon)
    set(icon_renderer $<TARGET_FILE:kv4730-app-icon>)
elseif(KV4730_APP_ICON_PROGRAM)
    set(icon_renderer ${KV4730_APP_ICON_PROGRAM})
else()
    message(FATAL_ERROR "A cross-build for Windows needs -DKV4730_APP_ICON_PROGRAM=<host build>/tools/app-icon/kv4730-app-icon")
endif()
# Explorer's sizes for lists, details, tiles and large icons.
set(KV4730_ICO ${CMAKE_BINARY_DIR}/kv4730-tool.ico)
add_custom_command(OUTPUT ${KV4730_ICO}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${icon_renderer} --ico ${KV4730_ICO} 16 20 24 32 40 48 64 256
    DEPENDS ${icon_renderer}
    COMMENT "Rendering the program's Windows icon")
# The picture of the installer's welcome and finish pages, from the same renderer.
set(KV4730_INSTALLER_PICTURE ${CMAKE_BINARY_DIR}/kv4730-installer.bmp)
add_custom_command(OUTPUT ${KV4730_INSTALLER_PICTURE}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${icon_renderer} --installer-picture ${KV4730_INSTALLER_PICTURE}
    DEPENDS ${icon_renderer}
    COMMENT "Rendering the installer's picture")
add_custom_target(windows-icon DEPENDS ${KV4730_ICO} ${KV4730_INSTALLER_PICTURE})
add_dependencies(kv4730-tool windows-icon)

# kv4730_version_resource(target description [icon]): the target's .rc, from version.rc.in.
function(kv4730_version_resource target description)
    set(KV4730_RC_NAME ${target})
    set(KV4730_RC_FILE ${target}.exe)
    set(KV4730_RC_DESCRIPTION "${description}")
    set(KV4730_RC_ICON "")
    set(KV4730_RC_ICON_NOTE "")
    if(ARGC GREATER 2)
        # Qt's Windows platform takes IDI_ICON1 as its windows' default icon; Explorer and
        # the Start menu take the first icon of the program.
        set(KV4730_RC_ICON "IDI_ICON1 ICON \"${ARGV2}\"")
        set(KV4730_RC_ICON_NOTE ", and the icon of its file, its windows and its menu entry")
    endif()
    set(rc ${CMAKE_BINARY_DIR}/${target}.rc)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    if(ARGC GREATER 2)
        set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${ARGV2})
    endif()
endfunction()
kv4730_version_resource(kv4730-tool "KV4730 light sensor tool" ${KV4730_ICO})
kv4730_version_resource(kv4730-cli "KV4730 light sensor command line")

# Install rules: one flat folder, as Windows programs are laid out. Qt finds its plugins in the
# program's own folder (platforms\, styles\), as it does for any deployed program.
install(TARGETS kv4730-tool kv4730-cli RUNTIME DESTINATION .)
foreach(module Core Gui Widgets SerialPort Network)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
# Qt's own texts (its dialogs' buttons) in the window's languages, where Qt looks for them in a
# deployed program: translations\ beside Qt6Core.dll. A .qm file is the same on every system:
# they come from the build machine's qt6-translations-l10n, of the Qt version built
# (tools/qt-statement.sh checks it). The window's own language is Chinese as written in China;
# the others are its translations (KV4730_TRANSLATIONS, src/language/). Qt has English in
# qtbase_en.qm; a language Qt has no translation of shows Qt's own English.
set(KV4730_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH "Qt's own .qm files (qtbase_*.qm)")
if(NOT EXISTS ${KV4730_QT_TRANSLATIONS}/qtbase_zh_CN.qm)
    message(FATAL_ERROR "No qtbase_zh_CN.qm in ${KV4730_QT_TRANSLATIONS} (Debian: qt6-translations-l10n)")
endif()
foreach(language zh_CN ${KV4730_TRANSLATIONS})
    if(EXISTS ${KV4730_QT_TRANSLATIONS}/qtbase_${language}.qm)
        install(FILES ${KV4730_QT_TRANSLATIONS}/qtbase_${language}.qm DESTINATION translations)
    endif()
endforeach()
# The MinGW runtime: the C++ library, the unwinder and the threads under std::thread.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    get_filename_component(path "${path}" REALPATH)
    install(FILES ${path} DESTINATION .)
endforeach()

install(FILES README.md DESTINATION .)
install(FILES docs/screenshot.png docs/windows-wine.png docs/windows.md DESTINATION docs)
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
    install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
endif()
# The licences of Qt, as the Qt prefix holds them (tools/windows.sh copies them from the
# sources it builds), and the copyright files of the MinGW runtime from Debian's packages.
set(KV4730_QT_LICENSES "${QT6_INSTALL_PREFIX}/licenses" CACHE PATH "Licences of the Qt modules the programs ship with")
if(EXISTS ${KV4730_QT_LICENSES})
    install(DIRECTORY ${KV4730_QT_LICENSES}/ DESTINATION licenses/qt)
endif()
set(KV4730_MINGW_COPYRIGHT_DIRS gcc-mingw-w64-base mingw-w64-common CACHE STRING "Debian documentation folders of the MinGW runtime's copyright files")
foreach(package ${KV4730_MINGW_COPYRIGHT_DIRS})
    if(EXISTS /usr/share/doc/${package}/copyright)
        install(FILES /usr/share/doc/${package}/copyright DESTINATION licenses/mingw RENAME ${package}.txt)
    endif()
endforeach()
# Only the installer puts the marker in place: a folder unpacked from the zip is a program run
# from a directory of its own, and keeps its comm.set beside itself.
install(FILES packaging/${KV4730_MARKER_NAME} DESTINATION . COMPONENT installed_layout EXCLUDE_FROM_ALL)
