# GoogleTest for every build: the system's natively, built from Debian's sources with
# the cross compiler for Windows. Windows test programs run under Wine; the native
# build registers them with ctest (tests/wine), so one ctest run covers all builds.

if(WIN32)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
  set(QUIVERA_GTEST gmock gtest)
  set(QUIVERA_GTEST_MAIN gtest_main)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(QUIVERA_GTEST GTest::gmock GTest::gtest)
  set(QUIVERA_GTEST_MAIN GTest::gtest_main)
endif()

# quivera_gtest(NAME SOURCES ... [LIBS ...] [LABELS ...] [WINDOWS_ONLY] [NATIVE_ONLY]
#               [DESKTOP] [ARCH win64|win32])
#   Builds a GoogleTest program. Natively its tests are registered one by one (with the
#   LABELS); Windows programs are registered by the native build as <arch>.<NAME>, for
#   both architectures unless ARCH names one. DESKTOP marks programs that show windows or
#   change the shared registry: they never run side by side. Declare every test program
#   in tests/CMakeLists.txt (or a folder it adds), which all builds read.
function(quivera_gtest name)
  cmake_parse_arguments(T "WINDOWS_ONLY;NATIVE_ONLY;DESKTOP" "ARCH" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_NATIVE_ONLY)
    set_property(GLOBAL APPEND PROPERTY QUIVERA_WINDOWS_TESTS "${name}:${T_DESKTOP}:${T_ARCH}")
  endif()
  if((WIN32 AND T_NATIVE_ONLY) OR (NOT WIN32 AND T_WINDOWS_ONLY))
    return()
  endif()
  if(WIN32 AND T_ARCH AND NOT T_ARCH STREQUAL QUIVERA_ARCH)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Every test program may name the effect and its version (effect_identity.h).
  target_link_libraries(${name} PRIVATE ${T_LIBS} quivera_identity ${QUIVERA_GTEST_MAIN} ${QUIVERA_GTEST})
  if(NOT WIN32)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
