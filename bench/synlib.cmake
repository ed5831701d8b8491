# The synlib benchmarks: load, build and write, lookups and the parse, with
# the floors and the peer parser they are compared with, in one binary
# whose main prints the ratios after the runs; a driver for instruction
# counts under callgrind; and the memory report.

# A library of one expansion function, for getExpandFunction.
add_library(synlib_bench_actions MODULE bench_actions.cpp)

synlib_add_bench(synlib_bench OWN_MAIN
  SOURCES main.cpp synthetic_grammar.cpp load_bench.cpp build_bench.cpp lookup_bench.cpp
  LIBS synlib ${CMAKE_DL_LIBS}
  DEFINITIONS BENCH_ACTIONS_LIBRARY="$<TARGET_FILE:synlib_bench_actions>")
add_dependencies(synlib_bench synlib_bench_actions)

add_executable(synlib_load_driver load_driver.cpp synthetic_grammar.cpp)
target_link_libraries(synlib_load_driver PRIVATE synlib)

# The static archive: the report reads the private heap's own accounting.
add_executable(synlib_memory_report memory_report.cpp synthetic_grammar.cpp)
target_link_libraries(synlib_memory_report PRIVATE synlib_internal)

# The parse: the tool's parse driver against the parsers a user would pick
# instead, for the JSON and the Pascal-like example grammars: per language
# three Bison parsers of one .y file (prefixes of their own), calling the
# hand-written scanner, the flex scanner and synlib's own scanner, and the
# dense LL(1) loop.
# Needs the tool's library, Bison and flex.
find_package(BISON 3.0)
find_package(FLEX 2.6)
if(TARGET synlib_compiler_core AND BISON_FOUND AND FLEX_FOUND)
  set(parse_peer_sources parse_setup.cpp dense_ll1.cpp synlib_lexer.cpp json/json_peer.cpp
      pascal/pascal_peer.cpp)
  foreach(language json pascal)
    string(TOUPPER ${language} LANGUAGE)
    bison_target(bench_${language}_hand ${language}/${language}.y
                 ${CMAKE_CURRENT_BINARY_DIR}/${language}_bison_hand.cpp
                 COMPILE_FLAGS "-Dapi.prefix={bench${language}hand}")
    bison_target(bench_${language}_flex ${language}/${language}.y
                 ${CMAKE_CURRENT_BINARY_DIR}/${language}_bison_flex.cpp
                 COMPILE_FLAGS "-Dapi.prefix={bench${language}flexparse}")
    bison_target(bench_${language}_synlib ${language}/${language}.y
                 ${CMAKE_CURRENT_BINARY_DIR}/${language}_bison_synlib.cpp
                 COMPILE_FLAGS "-Dapi.prefix={bench${language}synlib}")
    flex_target(bench_${language}_lexer ${language}/${language}.l
                ${CMAKE_CURRENT_BINARY_DIR}/${language}_flex.cpp)
    set_source_files_properties(${BISON_bench_${language}_flex_OUTPUTS} PROPERTIES
                                COMPILE_DEFINITIONS BENCH_${LANGUAGE}_FLEX=1)
    set_source_files_properties(${BISON_bench_${language}_synlib_OUTPUTS} PROPERTIES
                                COMPILE_DEFINITIONS BENCH_${LANGUAGE}_SYNLIB=1)
    list(APPEND parse_peer_sources ${BISON_bench_${language}_hand_OUTPUTS}
         ${BISON_bench_${language}_flex_OUTPUTS} ${BISON_bench_${language}_synlib_OUTPUTS}
         ${FLEX_bench_${language}_lexer_OUTPUTS})
  endforeach()
  add_library(synlib_bench_parse STATIC ${parse_peer_sources})
  target_include_directories(synlib_bench_parse PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                             ${CMAKE_CURRENT_SOURCE_DIR}/json ${CMAKE_CURRENT_SOURCE_DIR}/pascal)
  target_link_libraries(synlib_bench_parse PUBLIC synlib_compiler_core)
  target_compile_definitions(synlib_bench_parse PRIVATE
    BENCH_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")

  target_sources(synlib_bench PRIVATE parse_bench.cpp compile_bench.cpp)
  target_link_libraries(synlib_bench PRIVATE synlib_bench_parse)

  add_executable(synlib_parse_driver parse_driver.cpp)
  target_link_libraries(synlib_parse_driver PRIVATE synlib_bench_parse)
else()
  message(STATUS "synlib_bench: no parse benchmark (needs the synlib tool, Bison and flex)")
endif()
