# Runs one command of the synlib tool and compares its exit status and its
# output with what is expected. Run as cmake -D...=... -P run_tool.cmake:
#   TOOL          the program
#   EMULATOR      what runs it, with its arguments separated by '|'
#                 (optional; the cross build's emulator, e.g. Wine)
#   ARGS          its arguments, separated by '|'
#   WORKDIR       the folder it runs in
#   STDIN         a file for its standard input (optional; else none)
#   STATUS        the expected exit status
#   STDOUT_FILE   a file that standard output must equal (optional; else
#                 standard output must be empty, unless STDOUT_MATCH is given)
#   STDERR_FILE   likewise for standard error
#   STDOUT_MATCH  a regular expression that standard output must match
#   STDERR_MATCH  likewise for standard error
#   BUILD_DIR     written as <build> in the output before it is compared
#   WINDOWS       ON when the program is a Windows one: CRLF line ends are
#                 read as LF, and BUILD_DIR is recognised as Windows (and
#                 Wine, on drive Z:) spell it too
#   UPDATE        when ON, writes STDOUT_FILE and STDERR_FILE instead
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" arguments "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(input_option)
if(STDIN)
  set(input_option INPUT_FILE ${STDIN})
endif()
execute_process(COMMAND ${emulator} ${TOOL} ${arguments}
                WORKING_DIRECTORY ${WORKDIR}
                ${input_option}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE stdout
                ERROR_VARIABLE stderr)

if(BUILD_DIR)
  string(REPLACE "${BUILD_DIR}" "<build>" stdout "${stdout}")
  string(REPLACE "${BUILD_DIR}" "<build>" stderr "${stderr}")
endif()
if(WINDOWS)
  # A Windows program writes its text streams with CRLF line ends.
  string(REPLACE "\r\n" "\n" stdout "${stdout}")
  string(REPLACE "\r\n" "\n" stderr "${stderr}")
  if(BUILD_DIR)
    # It may also spell the build folder as Windows does: with backslashes,
    # and under Wine on drive Z:. Only the folder itself is rewritten; the
    # rest of such a path keeps its separators, which are the program's own.
    string(REPLACE "/" "\\" windows_build_dir "${BUILD_DIR}")
    foreach(spelling "Z:${windows_build_dir}" "z:${windows_build_dir}" "${windows_build_dir}"
                     "Z:<build>" "z:<build>")
      string(REPLACE "${spelling}" "<build>" stdout "${stdout}")
      string(REPLACE "${spelling}" "<build>" stderr "${stderr}")
    endforeach()
  endif()
endif()

set(failures "")
if(NOT "${status}" STREQUAL "${STATUS}")
  string(APPEND failures "exit status ${status}, expected ${STATUS}\n")
endif()

foreach(stream stdout stderr)
  string(TOUPPER ${stream} upper)
  set(file "${${upper}_FILE}")
  set(match "${${upper}_MATCH}")
  if(UPDATE AND file)
    file(WRITE ${file} "${${stream}}")
  elseif(file)
    if(EXISTS ${file})
      file(READ ${file} expected)
    else()
      set(expected "<missing file ${file}>")
    endif()
    if(NOT "${${stream}}" STREQUAL "${expected}")
      string(APPEND failures "${stream} differs from ${file}\n--- expected\n${expected}--- got\n${${stream}}---\n")
    endif()
  elseif(match)
    if(NOT "${${stream}}" MATCHES "${match}")
      string(APPEND failures "${stream} does not match '${match}':\n${${stream}}---\n")
    endif()
  elseif(NOT "${${stream}}" STREQUAL "")
    string(APPEND failures "unexpected ${stream}:\n${${stream}}---\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${TOOL} ${arguments}\n${failures}")
endif()
