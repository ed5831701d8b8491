# synlib_add_grammar: compile a grammar text at build time and embed the
# compiled grammar and its scanner definitions in a target, so that the
# program ships as one binary with no side files.
#
#   synlib_add_grammar(<target> <grammar file> [NAME <identifier>] [STRICT])
#
# At build time the synlib tool compiles <grammar file> into
# <binary dir>/synlib_grammars/<name>.syn and .syn.tokens; both become byte
# arrays in a generated source that is added to <target>, with the header
# <name>_grammar.h on the target's include path:
#
#   #include "json_grammar.h"
#   auto parser = synlib::Parser::loadBytes(json_image, json_image_size,
#                                           {json_tokens, json_tokens_size}, &error);
#
# <name> defaults to the grammar file's name without its extension, made a
# C identifier. STRICT refuses LL(1) conflicts (compile --strict). The
# function sets <name>_GRAMMAR_HEADER and <name>_GRAMMAR_FILE (the compiled
# file) in the caller's scope. It does not link the target: add
# synlib::parser yourself.
#
# The tool that runs is SYNLIB_GRAMMAR_COMPILER when set (a cache variable:
# the path of a synlib tool that runs on the build machine); otherwise the
# installed synlib::tool, and when cross-compiling a `synlib` found on the
# build machine's PATH, or synlib::tool under CMAKE_CROSSCOMPILING_EMULATOR.
include_guard(GLOBAL)

set(_SYNLIB_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/synlibEmbed.cmake")
set(SYNLIB_GRAMMAR_COMPILER "" CACHE FILEPATH
    "The synlib tool that compiles grammars at build time (one that runs on the build machine)")

function(_synlib_grammar_compiler out_command out_depends)
  if(SYNLIB_GRAMMAR_COMPILER)
    set(${out_command} "${SYNLIB_GRAMMAR_COMPILER}" PARENT_SCOPE)
    set(${out_depends} "${SYNLIB_GRAMMAR_COMPILER}" PARENT_SCOPE)
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING AND TARGET synlib::tool)
    set(${out_command} synlib::tool PARENT_SCOPE)
    set(${out_depends} synlib::tool PARENT_SCOPE)
    return()
  endif()
  find_program(_synlib_host_tool synlib NO_CMAKE_FIND_ROOT_PATH)
  if(_synlib_host_tool)
    set(${out_command} "${_synlib_host_tool}" PARENT_SCOPE)
    set(${out_depends} "${_synlib_host_tool}" PARENT_SCOPE)
  elseif(CMAKE_CROSSCOMPILING_EMULATOR AND TARGET synlib::tool)
    set(${out_command} ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:synlib::tool>"
        PARENT_SCOPE)
    set(${out_depends} synlib::tool PARENT_SCOPE)
  else()
    message(FATAL_ERROR "synlib_add_grammar: no synlib tool that runs on this machine; "
            "set SYNLIB_GRAMMAR_COMPILER to one")
  endif()
endfunction()

function(synlib_add_grammar target grammar)
  cmake_parse_arguments(G "STRICT" "NAME" "" ${ARGN})
  if(G_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "synlib_add_grammar: unknown arguments ${G_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "synlib_add_grammar: ${target} is not a target")
  endif()
  get_filename_component(grammar "${grammar}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT G_NAME)
    get_filename_component(G_NAME "${grammar}" NAME_WE)
  endif()
  string(MAKE_C_IDENTIFIER "${G_NAME}" G_NAME)
  _synlib_grammar_compiler(tool tool_depends)

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/synlib_grammars")
  set(compiled "${dir}/${G_NAME}.syn")
  set(strict)
  if(G_STRICT)
    set(strict --strict)
  endif()
  add_custom_command(
    OUTPUT "${compiled}" "${compiled}.tokens"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${tool} compile "${grammar}" -o "${compiled}" ${strict}
    DEPENDS "${grammar}" ${tool_depends}
    COMMENT "Compiling the grammar ${G_NAME}"
    VERBATIM)

  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if("C" IN_LIST languages)
    set(source "${dir}/${G_NAME}_grammar.c")
  else()
    set(source "${dir}/${G_NAME}_grammar.cpp")
  endif()
  set(header "${dir}/${G_NAME}_grammar.h")
  add_custom_command(
    OUTPUT "${source}" "${header}"
    COMMAND ${CMAKE_COMMAND} "-DIMAGE=${compiled}" "-DTOKENS=${compiled}.tokens"
            "-DNAME=${G_NAME}" "-DSOURCE=${source}" "-DHEADER=${header}"
            -P "${_SYNLIB_EMBED_SCRIPT}"
    DEPENDS "${compiled}" "${compiled}.tokens" "${_SYNLIB_EMBED_SCRIPT}"
    COMMENT "Embedding the grammar ${G_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}" "${header}")
  target_include_directories(${target} PRIVATE "${dir}")
  set(${G_NAME}_GRAMMAR_HEADER "${header}" PARENT_SCOPE)
  set(${G_NAME}_GRAMMAR_FILE "${compiled}" PARENT_SCOPE)
endfunction()
