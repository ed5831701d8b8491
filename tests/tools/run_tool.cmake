# Runs one command of the synlib tool and compares its exit status and its
# output with what is expected. Run as cmake -D...=... -P run_tool.cmake:
#   TOOL          the program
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
#   UPDATE        when ON, writes STDOUT_FILE and STDERR_FILE instead
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" arguments "${ARGS}")
set(input_option)
if(STDIN)
  set(input_option INPUT_FILE ${STDIN})
endif()
execute_process(COMMAND ${TOOL} ${arguments}
                WORKING_DIRECTORY ${WORKDIR}
                ${input_option}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE stdout
                ERROR_VARIABLE stderr)
if(BUILD_DIR)
  string(REPLACE "${BUILD_DIR}" "<build>" stdout "${stdout}")
  string(REPLACE "${BUILD_DIR}" "<build>" stderr "${stderr}")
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
