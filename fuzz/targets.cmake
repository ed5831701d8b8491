# The fuzz targets, shared by fuzz/CMakeLists.txt (the libFuzzer builds) and
# tests/fuzz/CMakeLists.txt (the regression replay in every test run). For
# each target NAME: fuzz/NAME.cpp defines LLVMFuzzerTestOneInput, fuzz/NAME.dict
# is its dictionary, fuzz/corpus/NAME/ its seed corpus and
# fuzz/regressions/NAME/ the inputs that once failed. A target is listed only
# when the code it drives is part of the build.
set(SYNLIB_FUZZ_DIR ${PROJECT_SOURCE_DIR}/fuzz)

set(SYNLIB_FUZZ_TARGETS grammar_image)
set(SYNLIB_FUZZ_LIBS_grammar_image synlib_internal)
