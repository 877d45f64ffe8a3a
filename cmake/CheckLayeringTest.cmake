# Shows that the layering check catches each kind of stray edge, on a scratch
# copy of the tree and of the module graph (the sources are never touched).
#   cmake -DGRAPH=<qel_modules.txt> -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch> -P CheckLayeringTest.cmake
cmake_minimum_required(VERSION 3.20)

set(check ${CMAKE_CURRENT_LIST_DIR}/CheckLayering.cmake)
set(failures "")
# A scratch copy of its own: two test runs in one build tree must not edit each other's copy.
string(RANDOM LENGTH 12 run)
set(WORK_DIR "${WORK_DIR}-${run}")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/tree")
file(COPY "${SOURCE_DIR}/src" DESTINATION "${WORK_DIR}/tree")
file(COPY_FILE "${GRAPH}" "${WORK_DIR}/graph.txt")
file(READ "${GRAPH}" graph_text)

# Runs the check on the scratch tree; expect_failure says whether it must
# fail, and pattern is what its report must then name.
function(expect_check case_name expect_failure pattern)
  execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${WORK_DIR}/graph.txt -DSOURCE_DIR=${WORK_DIR}/tree -P ${check}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(report "${output}${errors}")
  if(expect_failure)
    if(result EQUAL 0)
      set(failures "${failures}${case_name}: the check passed, expected a failure\n${report}\n" PARENT_SCOPE)
    elseif(NOT report MATCHES "${pattern}")
      set(failures "${failures}${case_name}: the report does not name \"${pattern}\":\n${report}\n" PARENT_SCOPE)
    endif()
  elseif(NOT result EQUAL 0)
    set(failures "${failures}${case_name}: the check failed on a sound tree\n${report}\n" PARENT_SCOPE)
  endif()
endfunction()

expect_check("unchanged tree" FALSE "")

# An upward include: the platform layer reaching into the QoS layer.
set(heap ${WORK_DIR}/tree/src/osapi/Heap.cpp)
file(READ ${heap} heap_text)
file(APPEND ${heap} "#include \"dds/qos/QosPolicyId.h\"\n")
expect_check("upward include" TRUE
             "src/osapi/Heap\\.cpp: #include \"dds/qos/QosPolicyId\\.h\": osapi does not depend on dds/qos")
file(WRITE ${heap} "${heap_text}")

# A sideways include between modules that do not depend on each other.
file(GLOB xml_sources ${WORK_DIR}/tree/src/xmlutils/*.cpp)
list(GET xml_sources 0 xml_source)
file(READ ${xml_source} xml_text)
file(APPEND ${xml_source} "#include \"reda/Worker.h\"\n")
expect_check("sideways include" TRUE "xmlutils does not depend on reda")
file(WRITE ${xml_source} "${xml_text}")

# A folder that no module declares.
file(WRITE ${WORK_DIR}/tree/src/undeclared/Stray.cpp "#include \"osapi/Heap.h\"\n")
expect_check("undeclared folder" TRUE "src/undeclared is not a declared module")
file(REMOVE_RECURSE ${WORK_DIR}/tree/src/undeclared)

# A module naming one declared above it: the link cycle the build must refuse.
string(REGEX REPLACE "\nqel_log log[^\n]*\n" "\nqel_log log qel_reda\n" cyclic "${graph_text}")
file(WRITE ${WORK_DIR}/graph.txt "${cyclic}")
expect_check("upward dependency" TRUE "qel_log \\(src/log\\) names qel_reda, which is not declared beneath it")
file(WRITE ${WORK_DIR}/graph.txt "${graph_text}")

expect_check("restored tree" FALSE "")

file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "The layering check refuses every stray edge shown to it")
