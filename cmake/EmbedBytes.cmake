# Binary files (PNG pictures, RTF documents) in the program's read-only data.
#
#   include(EmbedBytes)
#   quivera_embed_bytes(<target> INPUT <file> SYMBOL <name> [NUL_TERMINATE])
#
# At build time turns <file> into a generated source that defines
#   extern const unsigned char <name>[];       // the file's bytes
#   extern const std::size_t <name>Size;       // their count
# and a header "<name>.h" declaring both, and adds the source to <target> and the header's
# folder to its public include path. NUL_TERMINATE appends one zero byte (not counted in
# <name>Size), so a text document can be used as a C string. The source file stays an
# ordinary committed file; it is re-embedded whenever it changes.
#
# The same file is the script that does the conversion (cmake -P).

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR count "${digits} / 2")
  # An array needs at least one element; the count stays that of the file.
  if(NUL_TERMINATE OR count EQUAL 0)
    string(APPEND hex "00")
  endif()
  # 16 bytes per line (CMake's regular expressions have no counted repetition).
  string(REPEAT "[0-9a-f]" 32 line)
  string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPLACE "\n" "\n    " bytes "${bytes}")
  get_filename_component(source_name "${INPUT}" NAME)
  file(WRITE "${OUTPUT_SOURCE}.tmp"
    "// Generated from ${source_name} by cmake/EmbedBytes.cmake; do not edit.\n"
    "#include \"${SYMBOL}.h\"\n\n"
    "extern const unsigned char ${SYMBOL}[] = {\n    ${bytes}\n};\n"
    "extern const std::size_t ${SYMBOL}Size = ${count};\n")
  file(WRITE "${OUTPUT_HEADER}.tmp"
    "// Generated from ${source_name} by cmake/EmbedBytes.cmake; do not edit.\n"
    "#pragma once\n\n#include <cstddef>\n\n"
    "extern const unsigned char ${SYMBOL}[];\n"
    "extern const std::size_t ${SYMBOL}Size;\n")
  file(COPY_FILE "${OUTPUT_SOURCE}.tmp" "${OUTPUT_SOURCE}" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${OUTPUT_HEADER}.tmp" "${OUTPUT_HEADER}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT_SOURCE}.tmp" "${OUTPUT_HEADER}.tmp")
  return()
endif()

set(QUIVERA_EMBED_BYTES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(quivera_embed_bytes target)
  cmake_parse_arguments(E "NUL_TERMINATE" "INPUT;SYMBOL" "" ${ARGN})
  if(NOT E_INPUT OR NOT E_SYMBOL)
    message(FATAL_ERROR "quivera_embed_bytes(${target}): INPUT and SYMBOL are required")
  endif()
  get_filename_component(input "${E_INPUT}" ABSOLUTE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(source ${dir}/${E_SYMBOL}.cpp)
  set(header ${dir}/${E_SYMBOL}.h)
  set(nul OFF)
  if(E_NUL_TERMINATE)
    set(nul ON)
  endif()
  add_custom_command(
    OUTPUT ${source} ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DSYMBOL=${E_SYMBOL} -DNUL_TERMINATE=${nul}
            -DOUTPUT_SOURCE=${source} -DOUTPUT_HEADER=${header} -P ${QUIVERA_EMBED_BYTES_SCRIPT}
    DEPENDS ${input} ${QUIVERA_EMBED_BYTES_SCRIPT}
    COMMENT "Embedding ${E_INPUT} as ${E_SYMBOL}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source} ${header})
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
