cmake_minimum_required(VERSION 3.25)
# Checks that a shared library exports exactly the names of a committed
# list: what its callers use and nothing else (no test hooks, no system
# function names, no internal helpers). The lists are in exports/, one name
# a line, sorted; after a deliberate change of the interface, write the new
# list from the message below.
#
# Arguments: FORMAT (elf: read with nm -D; pe: the export table that
# objdump -p prints), TOOL (nm or objdump), LIBRARY, EXPECTED (the list),
# and for pe optionally PROGRAMS: programs that may import DllGetVersion
# from synlib.dll only, never from a system library of the same export.
function(read_output result)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed")
  endif()
  set(${result} "${output}" PARENT_SCOPE)
endfunction()

set(exports "")
if(FORMAT STREQUAL "elf")
  read_output(dump ${TOOL} -D --defined-only ${LIBRARY})
  string(REGEX MATCHALL "[^\n]+" lines "${dump}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
      list(APPEND exports "${CMAKE_MATCH_1}")
    endif()
  endforeach()
elseif(FORMAT STREQUAL "pe")
  read_output(dump ${TOOL} -p ${LIBRARY})
  string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" entries "${dump}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${entry}")
    if(NOT name MATCHES "^\\+base\\[")  # the address table, not a name
      list(APPEND exports "${name}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "FORMAT must be elf or pe")
endif()
list(REMOVE_DUPLICATES exports)
list(SORT exports)

file(STRINGS ${EXPECTED} expected)
list(SORT expected)

set(problems "")
foreach(name IN LISTS exports)
  if(NOT name IN_LIST expected)
    list(APPEND problems "exported, not in the list: ${name}")
  endif()
endforeach()
foreach(name IN LISTS expected)
  if(NOT name IN_LIST exports)
    list(APPEND problems "in the list, not exported: ${name}")
  endif()
endforeach()

# A program may take DllGetVersion from synlib only.
foreach(program IN LISTS PROGRAMS)
  read_output(dump ${TOOL} -p ${program})
  string(REPLACE "DLL Name: " ";" blocks "${dump}")
  list(REMOVE_AT blocks 0)
  foreach(block IN LISTS blocks)
    string(REGEX MATCH "^[^\n]+" library "${block}")
    string(TOLOWER "${library}" library)
    if(NOT library STREQUAL "synlib.dll" AND block MATCHES "[ \t]DllGetVersion\n")
      get_filename_component(name ${program} NAME)
      list(APPEND problems "${name} imports DllGetVersion from ${library}")
    endif()
  endforeach()
endforeach()

list(LENGTH exports count)
if(problems)
  list(JOIN problems "\n  " text)
  list(JOIN exports "\n" list)
  message(FATAL_ERROR "export check of ${LIBRARY} (${count} exports) against ${EXPECTED}:\n"
                      "  ${text}\nThe library's exports, as a list:\n${list}")
endif()
message(STATUS "${LIBRARY}: the ${count} exports of ${EXPECTED}")
