# The tool is a short-lived program: loading and relocating the shared
# libraries it pulls in (libxml2 brings ICU and, through it, libstdc++) costs
# as much as the request itself. A target whose QEL_STATIC_THIRD_PARTY
# property is true links those libraries from their static archives; every
# other target (the tests, the sanitizer builds) keeps the shared ones.
#
# qel_third_party(<name> <shared imported target> <archive names...> [STAND_INS <targets...>]
#                 [DEPENDS <libraries...>])
# defines QelThirdParty::<name>, to be named wherever the shared target was.
# STAND_INS are targets of ours that define what the archives need from a
# library left out of the static link; when one is not defined, the shared
# library is linked instead.
function(qel_third_party name shared)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "STAND_INS;DEPENDS")
  set(archives "")
  foreach(archive ${arg_UNPARSED_ARGUMENTS})
    string(MAKE_C_IDENTIFIER "QEL_STATIC_${archive}" variable)
    find_library(${variable} NAMES ${archive})
    if(NOT ${variable})
      set(archives "")
      break()
    endif()
    list(APPEND archives ${${variable}})
  endforeach()
  foreach(standIn ${arg_STAND_INS})
    if(NOT TARGET ${standIn})
      set(archives "")
    endif()
  endforeach()
  add_library(qel_third_party_${name} INTERFACE)
  add_library(QelThirdParty::${name} ALIAS qel_third_party_${name})
  if(NOT archives OR NOT QEL_STATIC_TOOL_DEPENDENCIES)
    target_link_libraries(qel_third_party_${name} INTERFACE ${shared})
    set_property(GLOBAL PROPERTY QEL_THIRD_PARTY_SHARED_ONLY ON)
    return()
  endif()
  set(static "$<BOOL:$<TARGET_PROPERTY:QEL_STATIC_THIRD_PARTY>>")
  target_include_directories(qel_third_party_${name} INTERFACE
    $<TARGET_PROPERTY:${shared},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(qel_third_party_${name} INTERFACE
    $<TARGET_PROPERTY:${shared},INTERFACE_COMPILE_DEFINITIONS>)
  set(items "$<$<NOT:${static}>:${shared}>")
  foreach(item ${archives} ${arg_STAND_INS} ${arg_DEPENDS})
    list(APPEND items "$<${static}:${item}>")
  endforeach()
  target_link_libraries(qel_third_party_${name} INTERFACE ${items})
endfunction()

# libxml2's archive calls ICU's converters only for an encoding that neither
# it nor iconv knows, which the tool never hands it; ICU's archives would
# bring its 31 MB data table with them. This target stands in for them.
find_path(QEL_ICU_INCLUDE_DIR unicode/ucnv.h)
if(QEL_ICU_INCLUDE_DIR)
  add_library(qel_no_icu_converters STATIC ${CMAKE_SOURCE_DIR}/src/tool/static/NoIcuConverters.c)
  target_include_directories(qel_no_icu_converters PRIVATE ${QEL_ICU_INCLUDE_DIR})
  target_compile_options(qel_no_icu_converters PRIVATE -Wno-unused-parameter)
endif()

# Sanitizer runtimes expect the shared C++ runtime; those builds keep every library shared.
if(QEL_SANITIZE OR QEL_THREAD_SANITIZE)
  set(QEL_STATIC_TOOL_DEPENDENCIES OFF)
endif()

# Marks an executable to take the static archives (when found), and the C++ runtime statically as well.
function(qel_link_third_party_statically target)
  if(NOT QEL_STATIC_TOOL_DEPENDENCIES)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY QEL_STATIC_THIRD_PARTY ON)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  # With every library an archive, the C library can be one as well: a
  # release program then starts without the dynamic loader, which maps and
  # relocates the shared C and math libraries (about a third of a run that
  # only prints its usage, and a good share of its page faults).
  get_property(sharedOnly GLOBAL PROPERTY QEL_THIRD_PARTY_SHARED_ONLY)
  if(NOT sharedOnly)
    target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-static>)
  endif()
endfunction()

# A release program at a fixed address: the loader then has no pointer in its
# tables to relocate at each start (thousands of them, each page of them a
# fault). The sanitizer and debug builds stay position independent.
function(qel_link_at_fixed_address target)
  if(QEL_SANITIZE OR QEL_THREAD_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-no-pie>)
endfunction()
