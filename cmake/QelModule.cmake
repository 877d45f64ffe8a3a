# One static library per source folder. Sources are picked up by glob so that
# adding a unit of behaviour needs no edit here; a folder with no sources yet
# becomes an interface library, so later folders can already name it.
function(qel_module target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARGN})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARGN})
  endif()
endfunction()

# One test program per source folder: tests/<folder>/*.cpp, linked with the
# folder's library, registered with CTest.
function(qel_module_tests target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name ${folder})
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${target} ${ARGN} GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    QEL_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    QEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Only the tests that run the built program wait for it.
  if(folder STREQUAL "tool")
    target_compile_definitions(test_${name} PRIVATE QEL_TOOL_PATH="$<TARGET_FILE:QELXMLOutputUtility>")
    add_dependencies(test_${name} QELXMLOutputUtility)
  endif()
  add_test(NAME ${name} COMMAND test_${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# Compiles a text file into a target as an array of 1024-character pieces
# (see EmbedText.cmake), regenerated whenever the text changes.
function(qel_embed_text target input header array count)
  get_filename_component(name ${input} NAME_WE)
  set(output ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DHEADER=${header}
            -DARRAY=${array} -DCOUNT=${count} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
