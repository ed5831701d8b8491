# The parser's load of a compiled grammar: its tables read into the form the
# parse engines look cells up in.
if(TARGET synlib_parser_core)
  synlib_add_bench(synlib_table_load_bench
    SOURCES table_load_bench.cpp synthetic_grammar.cpp
    LIBS synlib_parser_core)
endif()
