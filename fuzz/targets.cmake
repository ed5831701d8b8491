# The fuzz targets, shared by fuzz/CMakeLists.txt (the libFuzzer builds) and
# tests/fuzz/CMakeLists.txt (the regression replay in every test run). For
# each target NAME: fuzz/NAME.cpp defines LLVMFuzzerTestOneInput, fuzz/NAME.dict
# is its dictionary, fuzz/corpus/NAME/ its seed corpus and
# fuzz/regressions/NAME/ the inputs that once failed. A target is listed only
# when the code it drives is part of the build.
set(SYNLIB_FUZZ_DIR ${PROJECT_SOURCE_DIR}/fuzz)

set(SYNLIB_FUZZ_TARGETS grammar_image)
set(SYNLIB_FUZZ_LIBS_grammar_image synlib_internal)

# The version reader's walk of a mapped file, once the module services are
# part of the library.
if(EXISTS ${PROJECT_SOURCE_DIR}/src/module/version_reader.cpp)
  list(APPEND SYNLIB_FUZZ_TARGETS mapped_version)
  set(SYNLIB_FUZZ_LIBS_mapped_version synlib_internal)
  # The version-information calls are the library's own only on POSIX; on
  # Windows they are the system's.
  if(SYNLIB_PLATFORM STREQUAL "posix")
    list(APPEND SYNLIB_FUZZ_TARGETS version_info)
    set(SYNLIB_FUZZ_LIBS_version_info synlib_internal)
  endif()
endif()

# The tool's grammar reader, its reader of scanner definitions, its parse
# driver and its views of a compiled file, once the tool's library is part
# of the build.
if(TARGET synlib_compiler_core)
  list(APPEND SYNLIB_FUZZ_TARGETS grammar_source tokens_text parse_input compiled_view)
  set(SYNLIB_FUZZ_LIBS_grammar_source synlib_compiler_core)
  set(SYNLIB_FUZZ_LIBS_compiled_view synlib_compiler_core)
  set(SYNLIB_FUZZ_LIBS_tokens_text synlib_compiler_core)
  set(SYNLIB_FUZZ_LIBS_parse_input synlib_compiler_core)
  set(SYNLIB_FUZZ_DEFINES_parse_input FUZZ_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
endif()

# The parser library's public interface, through the shared libraries only.
if(TARGET synlib_parser AND TARGET synlib_compiler)
  list(APPEND SYNLIB_FUZZ_TARGETS public_parse)
  set(SYNLIB_FUZZ_LIBS_public_parse synlib_compiler synlib_parser)
endif()
