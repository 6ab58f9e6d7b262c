# Run by CPack on its staging area before it makes the package (CPACK_PRE_BUILD_SCRIPTS):
# strips the programs and the plug-in as Debian strips those of its packages (dh_strip),
# debugging symbols and the compiler's .comment and .note sections alike. CPack's own stripping keeps both sections.
file(GLOB programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
if(NOT programs)
    message(FATAL_ERROR "strip.cmake: no programs in ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin")
endif()
foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_KV4730_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The plug-in, as dh_strip strips a shared object: what its dynamic symbols do not need.
file(GLOB_RECURSE plugins LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/lib/*.so")
foreach(plugin IN LISTS plugins)
    execute_process(COMMAND "${CPACK_KV4730_STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded
                            "${plugin}"
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
