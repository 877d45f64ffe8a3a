# Fails when a program holds a weak undefined reference other than the
# toolchain's own: in a static link a weak reference never pulls its
# definition out of an archive and stays null without a word.
#   cmake -DPROGRAM=<path> -P CheckNoWeakReferences.cmake
execute_process(COMMAND nm -C --undefined-only "${PROGRAM}" RESULT_VARIABLE result OUTPUT_VARIABLE symbols)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PROGRAM}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(weak "")
foreach(line ${lines})
  if(line MATCHES "^ *[wv] +(.*)$")
    set(symbol "${CMAKE_MATCH_1}")
    # "transaction clone for": the C++ runtime's transactional-memory entry points, when it is linked statically;
    # __sanitizer_ and the like: the hooks of a sanitizer runtime that clang links into the program itself.
    if(NOT symbol MATCHES "^(_ITM_|__gmon_start__|__cxa_|__pthread_|pthread_|__libc_|_Jv_|__deregister_frame|__register_frame|__tls_get_addr|transaction clone for |__sanitizer_|__asan_|__lsan_|__ubsan_|__tsan_|__sancov_|__progname)")
      string(APPEND weak "  ${symbol}\n")
    endif()
  endif()
endforeach()
if(NOT weak STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} holds weak references to services of the project; register a service table instead:\n${weak}")
endif()
message(STATUS "No weak references of the project in ${PROGRAM}")
