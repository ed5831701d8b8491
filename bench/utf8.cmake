# The scanner on text that is mostly not ASCII: token patterns over code
# points (UTF-8) against the same tokens taken as bytes.
if(TARGET synlib_parser_core)
  synlib_add_bench(utf8_bench SOURCES utf8_bench.cpp LIBS synlib_parser_core)
endif()
