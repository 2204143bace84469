# The effect's identity, from one place: the project version (project() in the top
# CMakeLists.txt) and the identity table effect/shell/identity.json. Everything that names
# the effect, its maker or its version reads it from here: the generated header
# effect_identity.h (every shell, our host, the installer, the crash report, tests), the
# module's version resource and the property list (pipl_table.py).

set(QUIVERA_IDENTITY_FILE ${PROJECT_SOURCE_DIR}/effect/shell/identity.json)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${QUIVERA_IDENTITY_FILE})
file(READ ${QUIVERA_IDENTITY_FILE} _identity)

# Keys as JSON paths ("out_flags2 win64"); each becomes QUIVERA_<KEY> ("QUIVERA_OUT_FLAGS2_WIN64").
foreach(_key name category match_name bundle_identifier description company file_description
        web_address support_email notice out_flags "out_flags2 win64" "out_flags2 win32"
        "effect_spec_version win64 0" "effect_spec_version win64 1"
        "effect_spec_version win32 0" "effect_spec_version win32 1" "installer name"
        "installer version 0" "installer version 1" "installer version 2")
  string(REPLACE " " ";" _path "${_key}")
  string(REPLACE " " "_" _KEY "${_key}")
  string(TOUPPER "${_KEY}" _KEY)
  string(JSON QUIVERA_${_KEY} GET "${_identity}" ${_path})
  # The values go into C++ and resource-script strings as they are.
  string(FIND "${QUIVERA_${_KEY}}" "\"" _quote)
  string(FIND "${QUIVERA_${_KEY}}" "\\" _backslash)
  if(_quote GREATER -1 OR _backslash GREATER -1)
    message(FATAL_ERROR "${QUIVERA_IDENTITY_FILE}: ${_key} may hold no quote or backslash")
  endif()
endforeach()

# The version is MAJOR.MINOR.BUILD; the host packs it into 7, 4 and 9 bits.
set(QUIVERA_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(QUIVERA_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(QUIVERA_VERSION_BUILD ${PROJECT_VERSION_PATCH})
if(QUIVERA_VERSION_MAJOR GREATER 127 OR QUIVERA_VERSION_MINOR GREATER 15
   OR QUIVERA_VERSION_BUILD GREATER 511 OR NOT PROJECT_VERSION_TWEAK STREQUAL "")
  message(FATAL_ERROR "version ${PROJECT_VERSION}: the host holds MAJOR.MINOR.BUILD with "
                      "MAJOR <= 127, MINOR <= 15 and BUILD <= 511")
endif()

set(QUIVERA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/effect/shell/effect_identity.h.in
  ${QUIVERA_GENERATED_DIR}/effect_identity.h @ONLY)
add_library(quivera_identity INTERFACE)
target_include_directories(quivera_identity INTERFACE ${QUIVERA_GENERATED_DIR})

# quivera_add_pipl(TARGET): gives a Windows module the effect's property list (PiPL
# 16000), generated for the build's architecture.
function(quivera_add_pipl target)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_pipl)
  set(_pipl ${_dir}/${target}.pipl)
  add_custom_command(OUTPUT ${_pipl}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/effect/shell/pipl/pipl_table.py
            --identity ${QUIVERA_IDENTITY_FILE} --version ${PROJECT_VERSION}
            --arch ${QUIVERA_ARCH} ${_pipl}
    DEPENDS ${PROJECT_SOURCE_DIR}/effect/shell/pipl/pipl_table.py ${QUIVERA_IDENTITY_FILE}
    COMMENT "Property list of ${target} for ${QUIVERA_ARCH}"
    VERBATIM)
  set(PIPL_FILE ${_pipl})
  configure_file(${PROJECT_SOURCE_DIR}/effect/shell/pipl/pipl.rc.in ${_dir}/pipl.rc @ONLY)
  target_sources(${target} PRIVATE ${_dir}/pipl.rc)
  set_source_files_properties(${_dir}/pipl.rc PROPERTIES OBJECT_DEPENDS ${_pipl})
endfunction()
