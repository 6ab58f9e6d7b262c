# cmake -DWORDS=kv4730-completion-words -DIN=template -DOUT=completion -P fill_completion.cmake
# Puts each NAME=words line that WORDS prints in place of %NAME% in IN; a %NAME% left over, or a
# list that is empty, is an error rather than a completion that offers nothing.
execute_process(COMMAND "${WORDS}" OUTPUT_VARIABLE lists COMMAND_ERROR_IS_FATAL ANY)
file(READ "${IN}" text)
string(REPLACE "\n" ";" lines "${lists}")
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Z_]+)=(.+)$")
        string(REPLACE "%${CMAKE_MATCH_1}%" "${CMAKE_MATCH_2}" text "${text}")
    elseif(NOT line STREQUAL "")
        message(FATAL_ERROR "fill_completion.cmake: ${WORDS} printed \"${line}\"")
    endif()
endforeach()
if(text MATCHES "%[A-Z_]+%")
    message(FATAL_ERROR "fill_completion.cmake: ${CMAKE_MATCH_0} has no words")
endif()
file(WRITE "${OUT}" "${text}")
