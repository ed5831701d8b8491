# The parser library's public interface: its parse of the JSON benchmark
# input against the Bison parser, and its peak memory by mode and size.
if(TARGET synlib_bench_parse AND TARGET synlib_parser AND TARGET synlib_compiler)
  synlib_add_bench(synlib_public_bench SOURCES public_parse_bench.cpp
                   LIBS synlib_bench_parse synlib_parser synlib_compiler)
  add_executable(synlib_public_memory public_memory.cpp)
  target_link_libraries(synlib_public_memory PRIVATE synlib_bench_parse synlib_parser
                        synlib_compiler)
  # The event counter of the consumer example.
  target_include_directories(synlib_public_bench PRIVATE ${PROJECT_SOURCE_DIR}/examples/consumer)
  target_include_directories(synlib_public_memory PRIVATE ${PROJECT_SOURCE_DIR}/examples/consumer)
endif()

# The parse of inputs with a syntax error against inputs of the same size
# without one.
if(TARGET synlib_parser AND TARGET synlib_compiler)
  synlib_add_bench(synlib_error_bench SOURCES error_path_bench.cpp
                   LIBS synlib_parser synlib_compiler
                   DEFINITIONS BENCH_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
endif()
