# Fails when a program carries ICU's data table: linked from ICU's archives
# it adds about 31 MB that the tool never reads (see NoIcuConverters.c).
#   cmake -DPROGRAM=<path> -P CheckNoIcuData.cmake
execute_process(COMMAND nm --defined-only "${PROGRAM}" RESULT_VARIABLE result OUTPUT_VARIABLE symbols
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PROGRAM}: ${errors}")
endif()
if(symbols MATCHES "[ \t](icudt[0-9]+_dat)\n")
  message(FATAL_ERROR "${PROGRAM} holds ICU's data table (${CMAKE_MATCH_1}): link libxml2 without ICU's archives")
endif()
message(STATUS "No ICU data table in ${PROGRAM}")
