# Fails when a program file is larger than a limit: the release tool is meant
# to stay a small program (its third-party archives without data it never reads).
#   cmake -DPROGRAM=<path> -DLIMIT=<bytes> -P CheckProgramSize.cmake
file(SIZE "${PROGRAM}" size)
if(size GREATER_EQUAL LIMIT)
  message(FATAL_ERROR "${PROGRAM} is ${size} bytes, not under the ${LIMIT} bytes it must stay under")
endif()
message(STATUS "${PROGRAM} is ${size} bytes, under ${LIMIT}")
