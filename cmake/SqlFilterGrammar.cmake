# The SQL filter's scanner and parser, generated at build time from the .l and
# .y files in src/dds/sqlfilter and compiled into <target>.
# qel_sqlfilter_grammar(<target> <source root> <output folder>)
find_package(FLEX 2.6 REQUIRED)
find_package(BISON 3.5 REQUIRED)

function(qel_sqlfilter_grammar target root output)
  set(folder ${root}/src/dds/sqlfilter)
  file(MAKE_DIRECTORY ${output})
  bison_target(${target}_sqlfilter_grammar ${folder}/SqlFilterGrammar.y ${output}/SqlFilterGrammarParser.cpp
               DEFINES_FILE ${output}/SqlFilterGrammarParser.hpp)
  flex_target(${target}_sqlfilter_scanner ${folder}/SqlFilterScanner.l ${output}/SqlFilterScanner.cpp)
  add_flex_bison_dependency(${target}_sqlfilter_scanner ${target}_sqlfilter_grammar)
  set(generated ${BISON_${target}_sqlfilter_grammar_OUTPUT_SOURCE} ${FLEX_${target}_sqlfilter_scanner_OUTPUTS})
  target_sources(${target} PRIVATE ${generated})
  target_include_directories(${target} PRIVATE ${output})
  # The generated scanner's own warnings, for the generated files only: it keeps its default fatal-error
  # handler though ours replaces it.
  set_source_files_properties(${generated} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
    "-Wno-unused-function")
endfunction()
