# synlib_tool_test: one run of the synlib tool as a CTest test, through
# run_tool.cmake. Configure with -DSYNLIB_UPDATE_EXPECTED=ON to rewrite the
# expected files from what the tool does (then review the diff).
#
# In a cross build the tool runs under CMAKE_CROSSCOMPILING_EMULATOR (Wine
# for the Windows build); the driver then brings what legitimately differs
# there (line ends, the spelling of paths) to the form of the expected files.
#
# SYNLIB_TOOL_RUNNABLE (set in every folder that includes this file): true
# when the tool can run here: natively, or through an emulator.
if(NOT TARGET synlib_tool OR (CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR))
  set(SYNLIB_TOOL_RUNNABLE FALSE)
else()
  set(SYNLIB_TOOL_RUNNABLE TRUE)
endif()

include_guard(GLOBAL)

# synlib_tool_test(NAME WORKDIR dir STATUS n ARGS a... [STDIN f] [STDOUT f]
#                  [STDERR f] [STDOUT_MATCH re] [STDERR_MATCH re]
#                  [FIXTURES_SETUP f] [FIXTURES_REQUIRED f...])
function(synlib_tool_test name)
  cmake_parse_arguments(T "" "WORKDIR;STATUS;STDIN;STDOUT;STDERR;STDOUT_MATCH;STDERR_MATCH;FIXTURES_SETUP"
                        "ARGS;FIXTURES_REQUIRED" ${ARGN})
  string(REPLACE ";" "|" args "${T_ARGS}")
  set(emulator)
  if(CMAKE_CROSSCOMPILING)
    string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:synlib_tool> "-DARGS=${args}"
                   "-DEMULATOR=${emulator}" -DWINDOWS=${WIN32}
                   -DWORKDIR=${T_WORKDIR} -DSTATUS=${T_STATUS} -DSTDIN=${T_STDIN}
                   -DSTDOUT_FILE=${T_STDOUT} -DSTDERR_FILE=${T_STDERR}
                   "-DSTDOUT_MATCH=${T_STDOUT_MATCH}" "-DSTDERR_MATCH=${T_STDERR_MATCH}"
                   -DBUILD_DIR=${PROJECT_BINARY_DIR} -DUPDATE=${SYNLIB_UPDATE_EXPECTED}
                   -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_tool.cmake)
  if(T_FIXTURES_SETUP)
    set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${T_FIXTURES_SETUP})
  endif()
  if(T_FIXTURES_REQUIRED)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES_REQUIRED}")
  endif()
endfunction()
set(SYNLIB_UPDATE_EXPECTED OFF CACHE BOOL "Write the expected outputs of the tool tests instead of comparing")
