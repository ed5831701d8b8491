# The synlib benchmarks: load, build and write, lookups and the parse, with
# the floors and the peer parser they are compared with, in one binary
# whose main prints the ratios after the runs; a driver for instruction
# counts under callgrind; and the memory report.

# A library of one expansion function, for getExpandFunction.
add_library(synlib_bench_actions MODULE bench_actions.cpp)

synlib_add_bench(synlib_bench OWN_MAIN
  SOURCES main.cpp synthetic_grammar.cpp load_bench.cpp build_bench.cpp lookup_bench.cpp
  LIBS synlib
  DEFINITIONS BENCH_ACTIONS_LIBRARY="$<TARGET_FILE:synlib_bench_actions>")
add_dependencies(synlib_bench synlib_bench_actions)

add_executable(synlib_load_driver load_driver.cpp synthetic_grammar.cpp)
target_link_libraries(synlib_load_driver PRIVATE synlib)

# The static archive: the report reads the private heap's own accounting.
add_executable(synlib_memory_report memory_report.cpp synthetic_grammar.cpp)
target_link_libraries(synlib_memory_report PRIVATE synlib_internal)

# The parse: the tool's parse driver against a Bison parser of the same
# JSON grammar reading the same scanner's tokens. Needs the tool's library
# and Bison.
find_package(BISON 3.0)
if(TARGET synlib_compiler_core AND BISON_FOUND)
  bison_target(bench_json json/json.y ${CMAKE_CURRENT_BINARY_DIR}/json_parser.cpp)
  target_sources(synlib_bench PRIVATE parse_bench.cpp json_setup.cpp ${BISON_bench_json_OUTPUTS})
  target_include_directories(synlib_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/json)
  target_link_libraries(synlib_bench PRIVATE synlib_compiler_core)
  target_compile_definitions(synlib_bench PRIVATE
    BENCH_JSON_GRAMMAR="${PROJECT_SOURCE_DIR}/examples/json/json.grammar")

  add_executable(synlib_parse_driver parse_driver.cpp json_setup.cpp ${BISON_bench_json_OUTPUTS})
  target_include_directories(synlib_parse_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                             ${CMAKE_CURRENT_SOURCE_DIR}/json)
  target_link_libraries(synlib_parse_driver PRIVATE synlib_compiler_core)
  target_compile_definitions(synlib_parse_driver PRIVATE
    BENCH_JSON_GRAMMAR="${PROJECT_SOURCE_DIR}/examples/json/json.grammar")
else()
  message(STATUS "synlib_bench: no parse benchmark (needs the synlib tool and Bison)")
endif()
