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
