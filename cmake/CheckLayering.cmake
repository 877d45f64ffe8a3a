# Checks the layering of the tree against the module graph CMake declared.
#   cmake -DGRAPH=build/qel_modules.txt -DSOURCE_DIR=<tree> -P cmake/CheckLayering.cmake
#
# GRAPH holds one line per module, lower modules first:
#   <target> <folder under src/> <qel_* targets it names...>
# The check fails when
#   - a module names a module that is not declared before it (an upward or cyclic edge);
#   - a header or source under src/ lies in a folder no module declares;
#   - a file includes a header of another module folder that is neither its own
#     nor reachable through the dependencies its module declares.
# Includes without a folder ("Foo.h") and of folders outside src/ (system and
# third-party headers) are not module edges and are not checked.
cmake_minimum_required(VERSION 3.20)

if(NOT GRAPH OR NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DGRAPH=<qel_modules.txt> -DSOURCE_DIR=<tree> -P CheckLayering.cmake")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT EXISTS "${GRAPH}")
  message(FATAL_ERROR "no module graph at ${GRAPH}: configure the project first")
endif()

set(problems "")
macro(qel_layering_problem text)
  string(APPEND problems "  ${text}\n")
endmacro()

# The graph: folder and allowed folders (own and everything reachable) per target.
file(STRINGS "${GRAPH}" graph_lines)
set(targets "")
set(folders "")
foreach(line ${graph_lines})
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields target folder)
  set(reach_${target} ${folder})
  foreach(dependency ${fields})
    list(FIND targets ${dependency} index)
    if(index LESS 0)
      qel_layering_problem("${target} (src/${folder}) names ${dependency}, which is not declared beneath it")
    else()
      list(APPEND reach_${target} ${reach_${dependency}})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES reach_${target})
  set(module_of_${folder} ${target})
  list(APPEND targets ${target})
  list(APPEND folders ${folder})
endforeach()

# Every header and source under src/ belongs to a declared folder.
file(GLOB_RECURSE all_files RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
list(SORT all_files)
set(file_count 0)
set(edge_count 0)
foreach(file ${all_files})
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT DEFINED module_of_${folder})
    qel_layering_problem("src/${file}: folder src/${folder} is not a declared module (add a qel_module line)")
    continue()
  endif()
  set(target ${module_of_${folder}})
  math(EXPR file_count "${file_count} + 1")
  file(STRINGS "${SOURCE_DIR}/src/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(include ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${include}")
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      qel_layering_problem("src/${file}: #include \"${path}\": name headers from src/, not relative to the file")
      continue()
    endif()
    get_filename_component(included_folder "${path}" DIRECTORY)
    if(included_folder STREQUAL "" OR included_folder STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED module_of_${included_folder})
      if(EXISTS "${SOURCE_DIR}/src/${path}")
        qel_layering_problem("src/${file}: #include \"${path}\": src/${included_folder} is not a declared module")
      endif()
      continue()
    endif()
    math(EXPR edge_count "${edge_count} + 1")
    list(FIND reach_${target} ${included_folder} index)
    if(index LESS 0)
      qel_layering_problem("src/${file}: #include \"${path}\": ${folder} does not depend on ${included_folder} (${target} reaches: ${reach_${target}})")
    endif()
  endforeach()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "Layering check failed:\n${problems}"
                      "Each module may include only its own headers and those of the modules its qel_module line "
                      "names (and theirs); a lower layer reaches a higher one through a table of function pointers "
                      "the higher layer installs.")
endif()
list(LENGTH targets module_count)
message(STATUS "Layering check passed: ${module_count} modules, ${file_count} files, ${edge_count} includes across folders")
