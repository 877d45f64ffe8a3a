# Writes the CTest entries of a GoogleTest program, one per suite, from the program's own list of its tests.
#   cmake -DPROGRAM=<path> -DNAME=<entry prefix> -DLABEL=<label> -DWORKING_DIRECTORY=<dir> -DOUTPUT=<file>
#         [-DLONG_SUITES=<regex>] -P GTestSuites.cmake
# Suites matching LONG_SUITES get a high cost, so that a parallel ctest starts them first.
# A suite line of --gtest_list_tests ends in '.', optionally followed by a comment on its type parameter;
# a parameterized suite's name carries its instantiation's prefix (Prefix/Suite.), which the filter keeps.
execute_process(COMMAND ${PROGRAM} --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE result
                WORKING_DIRECTORY ${WORKING_DIRECTORY})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_")
      continue()
    endif()
    set(cost "")
    if(LONG_SUITES AND suite MATCHES "${LONG_SUITES}")
      set(cost " COST 1000")
    endif()
    string(APPEND content "add_test([=[${NAME}.${suite}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.*]=])\n"
           "set_tests_properties([=[${NAME}.${suite}]=] PROPERTIES LABELS ${LABEL} "
           "WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=]${cost})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test suite:\n${listing}")
endif()
file(WRITE ${OUTPUT}.tmp "${content}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
