# cmake -DLUPDATE=… -DLRELEASE=… -DTS=… -DSOURCES_LIST=… -DOPTIONS=… -DWORK=… -P check_translations.cmake
# The .ts in the tree holds every text the sources mark for translation and nothing else (lupdate
# run on a copy leaves it as it is), and every one of them translated (lrelease finds no
# unfinished entry and ignores none).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(name "${TS}" NAME)
set(copy "${WORK}/${name}")
file(COPY_FILE "${TS}" "${copy}")
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
execute_process(COMMAND "${LUPDATE}" ${options} "@${SOURCES_LIST}" -ts "${copy}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed:\n${out}")
endif()
file(READ "${TS}" kept)
file(READ "${copy}" fresh)
if(NOT kept STREQUAL fresh)
    message(FATAL_ERROR "${TS} is not up to date with the sources (${out}); run "
                        "cmake --build build --target update_translations and translate what it adds")
endif()
execute_process(COMMAND "${LRELEASE}" "${TS}" -qm "${WORK}/check.qm"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "${out}")
if(NOT result EQUAL 0 OR NOT out MATCHES "\\(([0-9]+) finished and 0 unfinished\\)" OR out MATCHES "Ignored")
    message(FATAL_ERROR "${TS} has texts without a finished translation:\n${out}")
endif()
